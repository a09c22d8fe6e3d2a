#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>

#include "core/file_ops.h"
#include "data_folders.h"
#include "models/asr_integrity.h"
#include "models/downloader/fehler.h"

namespace quorvel::asr_integrity {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Another process that holds the first byte of a lock file until it is
// ended. Forked, so the child makes bare system calls only.
class FremderHalter {
 public:
  explicit FremderHalter(const fs::path& lockdatei) {
    int bereit[2];
    if (::pipe(bereit) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      int fd = ::open(lockdatei.c_str(), O_RDWR | O_CREAT, 0644);
      struct flock region {};
      region.l_type = F_WRLCK;
      region.l_whence = SEEK_SET;
      region.l_len = 1;
      char ok = (fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &region) == 0) ? '1' : '0';
      if (::write(bereit[1], &ok, 1) != 1) ::_exit(1);
      for (;;) ::pause();
    }
    ::close(bereit[1]);
    char ok = '0';
    haelt_ = pid_ > 0 && ::read(bereit[0], &ok, 1) == 1 && ok == '1';
    ::close(bereit[0]);
  }
  ~FremderHalter() { beenden(); }
  FremderHalter(const FremderHalter&) = delete;
  FremderHalter& operator=(const FremderHalter&) = delete;

  bool haelt() const { return haelt_; }
  // Returns once the process is gone, and with it its lock.
  void beenden() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool haelt_ = false;
};

std::int64_t mtime_ns(const fs::path& datei) {
  struct stat st {};
  EXPECT_EQ(::stat(datei.c_str(), &st), 0);
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

void mtime_setzen(const fs::path& datei, std::int64_t sekunden) {
  struct timespec zeiten[2] = {{sekunden, 0}, {sekunden, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, datei.c_str(), zeiten, 0), 0);
}

std::string inhalt(const fs::path& datei) {
  std::ifstream in(datei, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ProcessLockTest : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    ziel_ = work() / "models" / "ggml-model.bin";
    lockdatei_ = ziel_;
    lockdatei_ += ".download.lock";
    uhr_ = std::make_shared<platform::VirtualClock>();
    optionen_.uhr = uhr_;
  }
  void TearDown() override {
    file_ops::set_fault_injector({});
    DataFolderTest::TearDown();
  }
  // A progress callback that counts its (0, 1) reports.
  downloader::Progress zaehler() {
    downloader::Progress p;
    p.report = [this](std::int64_t done, std::int64_t total) {
      EXPECT_EQ(done, 0);
      EXPECT_EQ(total, 1);
      ++berichte_;
    };
    return p;
  }
  double sekunden() const { return uhr_->seconds(); }
  // Prepares the lock file, lets another process take it and returns it.
  std::unique_ptr<FremderHalter> fremd_gesperrt() {
    { process_lock vorbereitung(ziel_); }
    auto halter = std::make_unique<FremderHalter>(lockdatei_);
    EXPECT_TRUE(halter->haelt());
    return halter;
  }

  fs::path ziel_;
  fs::path lockdatei_;
  std::shared_ptr<platform::VirtualClock> uhr_;
  LockOptionen optionen_;
  int berichte_ = 0;
};

TEST_F(ProcessLockTest, AFreeLockIsTakenAtOnceAndItsFileHoldsOneZeroByte) {
  {
    process_lock sperre(ziel_, zaehler(), optionen_);
  }
  EXPECT_EQ(inhalt(lockdatei_), std::string(1, '\0'));
  {
    process_lock wieder(ziel_, zaehler(), optionen_);
  }
  EXPECT_EQ(inhalt(lockdatei_), std::string(1, '\0'));
  EXPECT_EQ(berichte_, 0);
  EXPECT_EQ(sekunden(), 0.0);
}

TEST_F(ProcessLockTest, ASilentHolderBlocksForJustOverTheTimeout) {
  auto halter = fremd_gesperrt();
  try {
    process_lock sperre(ziel_, zaehler(), optionen_);
    FAIL() << "taken while another process holds it";
  } catch (const downloader::DownloadError& e) {
    EXPECT_STREQ(e.what(), "Ein anderer Modell-Ladevorgang blockiert noch.");
    EXPECT_EQ(e.grund, downloader::GRUND_BLOCKIERT);
  }
  // 180.0 s of silence still waited; the attempt that fails reports nothing.
  EXPECT_EQ(sekunden(), 181.0);
  EXPECT_EQ(berichte_, 181);
}

TEST_F(ProcessLockTest, EverySignOfLifeOfTheHolderRestartsTheTimeout) {
  auto halter = fremd_gesperrt();
  uhr_->schedule_after(100s, [this] { mtime_setzen(lockdatei_, 1'000'000'000); });
  EXPECT_THROW(process_lock(ziel_, zaehler(), optionen_), downloader::DownloadError);
  EXPECT_EQ(sekunden(), 281.0);
}

TEST_F(ProcessLockTest, AHolderThatDiesFreesTheTargetForTheNextAttempt) {
  auto halter = fremd_gesperrt();
  uhr_->schedule_after(5s, [&halter] { halter->beenden(); });
  process_lock sperre(ziel_, zaehler(), optionen_);
  EXPECT_EQ(sekunden(), 5.0);
  EXPECT_EQ(berichte_, 5);
}

TEST_F(ProcessLockTest, ALockFileReplacedDuringTheWaitIsWaitedOnAnew) {
  auto alt = fremd_gesperrt();
  std::unique_ptr<FremderHalter> neu;
  // The old holder removes its lock file and ends; a third process has
  // already made a new one and holds it.
  uhr_->schedule_after(5s, [&] {
    ASSERT_EQ(::unlink(lockdatei_.c_str()), 0);
    neu = std::make_unique<FremderHalter>(lockdatei_);
    ASSERT_TRUE(neu->haelt());
    alt->beenden();
  });
  LockOptionen kurz{10.0, 1.0, uhr_};
  EXPECT_THROW(process_lock(ziel_, {}, kurz), downloader::DownloadError);
  EXPECT_GT(sekunden(), 10.0) << "gave up on the new holder, not at once";
  neu->beenden();
  process_lock frei(ziel_, {}, kurz);
}

// The holder's file removed while we wait and no new one made: the wait goes
// on with a file of our own, which nobody holds, instead of failing.
TEST_F(ProcessLockTest, ALockFileRemovedDuringTheWaitIsMadeAnewAndTaken) {
  auto halter = fremd_gesperrt();
  uhr_->schedule_after(5s, [this] { ASSERT_EQ(::unlink(lockdatei_.c_str()), 0); });
  process_lock sperre(ziel_, {}, optionen_);
  EXPECT_GE(sekunden(), 5.0);
  EXPECT_LT(sekunden(), 180.0);
  EXPECT_EQ(inhalt(lockdatei_), std::string(1, '\0'));
}

TEST_F(ProcessLockTest, AZeroTimeoutNeverWaitsForASignOfLife) {
  auto halter = fremd_gesperrt();
  LockOptionen sofort{0.0, 0.001, uhr_};
  EXPECT_THROW(process_lock(ziel_, {}, sofort), downloader::DownloadError);
  EXPECT_LE(sekunden(), 0.001);
}

TEST_F(ProcessLockTest, TheHeartbeatTouchesTheLockFileAndCarriesTheHooks) {
  std::vector<std::string> gesehen;
  downloader::Progress eigen;
  eigen.report = [&](std::int64_t d, std::int64_t t) { gesehen.push_back(std::to_string(d) + "/" + std::to_string(t)); };
  eigen.phase = [&](const std::string& name) { gesehen.push_back(name); };
  process_lock sperre(ziel_, eigen, optionen_);
  mtime_setzen(lockdatei_, 1'000'000'000);
  sperre.report().report(4, 9);
  phase(sperre.report(), "download");
  EXPECT_NE(mtime_ns(lockdatei_), 1'000'000'000'000'000'000);
  EXPECT_EQ(gesehen, (std::vector<std::string>{"4/9", "download"}));
  EXPECT_FALSE(sperre.report().verify);

  process_lock ohne(work() / "anderes.bin");
  fs::path andere_datei = work() / "anderes.bin.download.lock";
  mtime_setzen(andere_datei, 1'000'000'000);
  ohne.report().report(1, 2);
  EXPECT_NE(mtime_ns(andere_datei), 1'000'000'000'000'000'000);
}

TEST_F(ProcessLockTest, AnErrorInTheScopeReleasesTheLockAndPassesUnchanged) {
  struct Eigener : std::exception {};
  EXPECT_THROW(
      {
        process_lock sperre(ziel_, {}, optionen_);
        throw Eigener();
      },
      Eigener);
  process_lock wieder(ziel_, zaehler(), optionen_);
  EXPECT_EQ(berichte_, 0);
}

TEST_F(ProcessLockTest, ALockFileThatCannotBePreparedNamesTheSystemsReason) {
  const std::pair<std::errc, std::string_view> faelle[] = {
      {std::errc::permission_denied, downloader::GRUND_GESPERRT},
      {std::errc::no_space_on_device, downloader::GRUND_PLATTE_VOLL},
      {std::errc::io_error, downloader::GRUND_SCHREIBFEHLER},
  };
  for (const auto& [fehler, grund] : faelle) {
    SCOPED_TRACE(std::string(grund));
    file_ops::set_fault_injector([fehler = fehler](file_ops::Op op, const fs::path&) {
      return op == file_ops::Op::CreateDirectories ? std::make_error_code(fehler) : std::error_code();
    });
    try {
      process_lock sperre(ziel_, {}, optionen_);
      ADD_FAILURE() << "held without a lock file";
    } catch (const downloader::DownloadError& e) {
      EXPECT_STREQ(e.what(), "Die Modellablage ist nicht beschreibbar.");
      EXPECT_EQ(e.grund, grund);
      EXPECT_TRUE(e.ursache);
    }
  }
  EXPECT_FALSE(fs::exists(lockdatei_));
}

}  // namespace
}  // namespace quorvel::asr_integrity
