#include "platform/byte_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "data_folders.h"
#include "platform/file_identity.h"

namespace quorvel::platform {
namespace {

namespace fs = std::filesystem;

class ByteLockTest : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    fs::create_directories(work());
    datei_ = work() / "ggml-model.bin.download.lock";
  }
  std::string inhalt() const {
    std::ifstream in(datei_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  fs::path datei_;
};

TEST_F(ByteLockTest, TheFileGetsOneZeroByteOnceAndIsNeverTruncated) {
  { ByteLock lock(datei_); }
  EXPECT_EQ(inhalt(), std::string(1, '\0'));
  { ByteLock lock(datei_); }
  EXPECT_EQ(inhalt(), std::string(1, '\0'));
  std::ofstream(datei_, std::ios::binary) << "xy";
  { ByteLock lock(datei_); }
  EXPECT_EQ(inhalt(), "xy");
  EXPECT_THROW(ByteLock(work() / "fehlt" / "x.lock"), std::system_error);
}

// Two spellings of one target open two handles: they must exclude each
// other, and no other close of the file may drop the lock.
TEST_F(ByteLockTest, HandlesExcludeEachOtherEvenInOneProcess) {
  auto erster = std::make_unique<ByteLock>(datei_);
  ByteLock zweiter(work() / "." / datei_.filename());
  ASSERT_TRUE(erster->try_lock());
  EXPECT_FALSE(zweiter.try_lock());
  { std::ifstream(datei_).close(); }
  { ByteLock dritter(datei_); }
  EXPECT_FALSE(zweiter.try_lock());
  erster->unlock();
  EXPECT_TRUE(zweiter.try_lock());
  zweiter.unlock();
  ASSERT_TRUE(erster->try_lock());
  erster.reset();  // closing releases
  EXPECT_TRUE(zweiter.try_lock());
}

TEST_F(ByteLockTest, TouchMovesTheModificationTime) {
  ByteLock lock(datei_);
  fs::last_write_time(datei_, fs::file_time_type::clock::now() - std::chrono::hours(1));
  std::int64_t vorher = file_identity(datei_).mtime_ns;
  lock.touch();
  EXPECT_GT(file_identity(datei_).mtime_ns, vorher);
}

// Ends the forked holder in any case, also when an expectation fails.
struct Halter {
  pid_t pid = -1;
  ~Halter() { ende(); }
  void ende() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
  }
};

TEST_F(ByteLockTest, TheLockOfADeadProcessIsFree) {
  { ByteLock anlegen(datei_); }
  int rohr[2];
  ASSERT_EQ(::pipe(rohr), 0);
  Halter halter;
  halter.pid = ::fork();
  ASSERT_GE(halter.pid, 0);
  if (halter.pid == 0) {
    // A forked copy of a threaded process: bare system calls only.
    int fd = ::open(datei_.c_str(), O_RDWR);
    struct flock region {};
    region.l_type = F_WRLCK;
    region.l_whence = SEEK_SET;
    region.l_len = 1;
    char ok = (fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &region) == 0) ? '1' : '0';
    if (::write(rohr[1], &ok, 1) != 1) ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  ::close(rohr[1]);
  char ok = 0;
  ASSERT_EQ(::read(rohr[0], &ok, 1), 1);
  ::close(rohr[0]);
  ASSERT_EQ(ok, '1');
  ByteLock lock(datei_);
  EXPECT_FALSE(lock.try_lock());
  halter.ende();
  EXPECT_TRUE(lock.try_lock());
}

}  // namespace
}  // namespace quorvel::platform
