#include "notes/sprachnotizen/alte_app.h"

#include "data_folders.h"
#include "maschinen_sperre.h"
#include "platform/registry.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>

extern char** environ;

namespace quorvel::sprachnotizen::alte_app {
namespace {

namespace fs = std::filesystem;

// A child running a copy of sleep under the older app's program name.
class Kind {
 public:
  explicit Kind(const fs::path& programm) {
    const std::string p = programm.string();
    char* argv[] = {const_cast<char*>(p.c_str()), const_cast<char*>("3600"), nullptr};
    if (::posix_spawn(&pid_, p.c_str(), nullptr, nullptr, argv, environ) != 0) pid_ = -1;
  }
  ~Kind() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ernten();
    }
  }
  int pid() const { return pid_; }
  void ernten() {
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

class AlteAppPlattform : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    // The older app is looked for in the whole session by its program
    // name: a test that runs one beside another would find (and end) both.
    sperre_ = std::make_unique<testing::MaschinenSperre>("aeltere-notizen-app");
    DataFolderTest::SetUp();
    programm_ = work() / "bin" / "quorvel-notizen.exe";
    fs::create_directories(programm_.parent_path());
    fs::copy_file("/bin/sleep", programm_);
    fs::permissions(programm_, fs::perms::owner_all);
    platform::clear_registry();
  }
  void TearDown() override {
    platform::clear_registry();
    DataFolderTest::TearDown();
  }
  fs::path programm_;
  std::unique_ptr<testing::MaschinenSperre> sperre_;
};

TEST_F(AlteAppPlattform, FindsWatchesAndEndsTheOlderApp) {
  Kind kind(programm_);
  ASSERT_GT(kind.pid(), 0);
  // The child's program file is known once exec is through.
  AlteApp app(plattform_system(), std::optional<fs::path>(work()));
  Stand st;
  for (int i = 0; i < 2000 && !st.laeuft; ++i) {
    st = app.pruefen();
    if (!st.laeuft) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(st.laeuft);
  EXPECT_EQ(st.pids, std::vector<int>{kind.pid()});

  std::promise<void> geendet;
  auto ende = geendet.get_future();
  auto wache = app.wache(st.pids, [&] { geendet.set_value(); });
  ASSERT_TRUE(wache);
  EXPECT_EQ(app.beenden(60.0, 60.0), 1);
  ende.wait();
  wache->stoppen(60.0);
  EXPECT_EQ(wache->ergebnis(), "ende");
  kind.ernten();
  EXPECT_FALSE(app.laeuft());
}

TEST_F(AlteAppPlattform, OtherProgramsAreNeverTouched) {
  const fs::path anders = work() / "bin" / "quorvel-notizen-helper.exe";
  fs::copy_file("/bin/sleep", anders);
  Kind kind(anders);
  ASSERT_GT(kind.pid(), 0);
  auto sys = plattform_system();
  EXPECT_FALSE(sys->beenden(kind.pid(), 0.0));
  EXPECT_FALSE(sys->schliessen_bitten(kind.pid()));
  EXPECT_EQ(sys->warten_auf_ende({kind.pid(), 0, -1, static_cast<int>(::getpid())}), nullptr);
  EXPECT_EQ(::kill(kind.pid(), 0), 0);
  EXPECT_TRUE(sys->ende_abwarten(999999999, 0.0));
}

TEST_F(AlteAppPlattform, AWakeBeforeTheWaitIsNotLost) {
  Kind kind(programm_);
  ASSERT_GT(kind.pid(), 0);
  auto sys = plattform_system();
  std::unique_ptr<Warter> w;
  for (int i = 0; i < 2000 && !w; ++i) {
    w = sys->warten_auf_ende({kind.pid()});
    if (!w) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(w);
  w->wecken();
  ::kill(kind.pid(), SIGKILL);
  kind.ernten();
  // Woken and ended at once: the wake wins.
  EXPECT_EQ(w->warte(), "geweckt");
  w->wecken();  // after the wait: nothing
}

// The probe reads who holds the first byte and creates nothing.
TEST_F(AlteAppPlattform, LockProbe) {
  auto sys = plattform_system();
  const fs::path sperre = work() / "instanz.sperre";
  EXPECT_FALSE(sys->sperre_belegt(sperre));
  EXPECT_FALSE(fs::exists(sperre));
  testing::write_file(sperre, "x");
  EXPECT_FALSE(sys->sperre_belegt(sperre));

  int bereit[2];
  ASSERT_EQ(::pipe(bereit), 0);
  int halt[2];
  ASSERT_EQ(::pipe(halt), 0);
  const pid_t kind = ::fork();
  if (kind == 0) {
    const int fd = ::open(sperre.c_str(), O_RDWR);
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_len = 1;
    const char ok = fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &l) == 0 ? '1' : '0';
    (void)!::write(bereit[1], &ok, 1);
    char c;
    (void)!::read(halt[0], &c, 1);
    ::_exit(0);
  }
  ASSERT_GT(kind, 0);
  char ok = 0;
  ASSERT_EQ(::read(bereit[0], &ok, 1), 1);
  ASSERT_EQ(ok, '1');
  EXPECT_TRUE(sys->sperre_belegt(sperre));
  EXPECT_EQ(testing::read_file(sperre), "x");
  (void)!::write(halt[1], "x", 1);
  ::waitpid(kind, nullptr, 0);
  EXPECT_FALSE(sys->sperre_belegt(sperre));
  for (int fd : {bereit[0], bereit[1], halt[0], halt[1]}) ::close(fd);
}

TEST_F(AlteAppPlattform, RunKey) {
  auto sys = plattform_system();
  EXPECT_EQ(sys->run_lesen(RUN_NAME), std::nullopt);
  platform::registry_set_value(platform::Hive::CurrentUser, std::string(RUN_SCHLUESSEL), std::string(RUN_NAME),
                               platform::RegistryExpandString{"%LOCALAPPDATA%\\Quorvel Notizen\\Quorvel Notizen.exe"});
  EXPECT_EQ(sys->run_lesen(RUN_NAME), "%LOCALAPPDATA%\\Quorvel Notizen\\Quorvel Notizen.exe");
  platform::registry_set_value(platform::Hive::CurrentUser, std::string(RUN_SCHLUESSEL), "Zahl", std::uint32_t{42});
  EXPECT_EQ(sys->run_lesen("Zahl"), "42");
  AlteApp app(plattform_system(), std::optional<fs::path>());
  EXPECT_TRUE(app.autostart_da());
  // Deleting is refused until writes are let through: not gone, and said so.
  EXPECT_FALSE(app.autostart_entfernen());
  platform::registry_accept_writes(true);
  EXPECT_NO_THROW(sys->run_loeschen("fehlt"));
  EXPECT_TRUE(app.autostart_entfernen());
  EXPECT_EQ(sys->run_lesen(RUN_NAME), std::nullopt);
  EXPECT_EQ(sys->run_lesen("Zahl"), "42");
}

}  // namespace
}  // namespace quorvel::sprachnotizen::alte_app
