// The fault handler records without the allocator: the program of the tests'
// own ends any allocation after arming with exit code 97, so a handler that
// allocates leaves that code instead of the fault's signal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <csignal>
#include <string>

#include "data_folders.h"
#include "test_files.h"
#include "watch/fehlermelder.h"

extern char** environ;

namespace quorvel::absturz {
namespace {

class FaultHandler : public testing::DataFolderTest {
 protected:
  // Runs the program on `art` and answers how it ended.
  // With `auf_fehlerausgabe` the handler writes to the program's standard
  // error, which goes to crash.log here.
  int laufen(const std::string& art, bool auf_fehlerausgabe = false) {
    std::string programm = QUORVEL_ABSTURZ_FALLE;
    std::string log = auf_fehlerausgabe ? std::string("-") : crash_log().string();
    char* argv[] = {programm.data(), log.data(), const_cast<char*>(art.c_str()), nullptr};
    posix_spawn_file_actions_t umleitung;
    posix_spawn_file_actions_init(&umleitung);
    if (auf_fehlerausgabe) {
      posix_spawn_file_actions_addopen(&umleitung, 2, crash_log().c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    }
    pid_t pid = -1;
    const int start = ::posix_spawn(&pid, programm.c_str(), &umleitung, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&umleitung);
    if (start != 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
  }
  std::filesystem::path crash_log() const { return work() / "crash.log"; }
};

TEST_F(FaultHandler, EveryThreadIsRecordedWithoutAllocatingAndTheFaultKeepsItsSignal) {
  const struct {
    const char* art;
    int signal;
    const char* kopf;
    const char* rahmen;  // the innermost own function of the faulting thread
    std::size_t andere;  // the other threads
  } faelle[] = {
      {"zugriff", SIGSEGV, "Windows fatal exception: access violation\n", " in zugriff_ins_leere\n", 2},
      // On the overflowed stack the handler runs on a stack of its own, on
      // every thread.
      {"ueberlauf", SIGSEGV, "Windows fatal exception: access violation\n", " in ueberlaufen\n", 2},
      {"ueberlauf_faden", SIGSEGV, "Windows fatal exception: access violation\n", " in ueberlaufen\n", 3},
      {"abbruch", SIGABRT, "Windows fatal exception: abort\n", " in main\n", 2},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.art);
    std::filesystem::remove(crash_log());
    const int status = laufen(f.art);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status) << " (97: the handler allocated)";
    EXPECT_EQ(WTERMSIG(status), f.signal);
    const std::string log = testing::read_file(crash_log());
    EXPECT_TRUE(log.starts_with(f.kopf)) << log;
    EXPECT_EQ(testing::vorkommen(log, "\nCurrent thread "), 1u) << log;
    EXPECT_EQ(testing::vorkommen(log, "\nThread "), f.andere) << log;
    const auto eigener = log.find("\nCurrent thread ");
    const auto naechster = log.find("\n\n", eigener);
    ASSERT_NE(eigener, std::string::npos);
    EXPECT_NE(log.substr(eigener, naechster - eigener).find(f.rahmen), std::string::npos) << log;
    // Neither the handler nor the signal's trampoline is where the thread was.
    EXPECT_EQ(log.find("faulthandler.cpp"), std::string::npos) << log;
    EXPECT_EQ(log.find("sigaction"), std::string::npos) << log;
    // The raw addresses follow for the case the helper named nothing.
    EXPECT_NE(log.find("Current thread's C stack (most recent call first):\n  0x"), std::string::npos) << log;
  }
}

TEST_F(FaultHandler, OnTheStandardErrorEveryThreadIsRecordedThere) {
  std::filesystem::remove(crash_log());
  const int status = laufen("zugriff", true);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status) << " (97: the handler allocated)";
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  const std::string log = testing::read_file(crash_log());
  EXPECT_TRUE(log.starts_with("Windows fatal exception: access violation\n")) << log;
  EXPECT_EQ(testing::vorkommen(log, "\nCurrent thread "), 1u) << log;
  EXPECT_EQ(testing::vorkommen(log, "\nThread "), 2u) << log;
  EXPECT_NE(log.find(" in zugriff_ins_leere\n"), std::string::npos) << log;
}

TEST_F(FaultHandler, TheErrorReporterFindsTheFaultingFunction) {
  ASSERT_TRUE(WIFSIGNALED(laufen("zugriff")));
  fehlermelder::set_eigener_ordner(QUORVEL_TEST_SOURCE_ROOT);
  const auto fund = fehlermelder::absturz_stelle(crash_log(), 0);
  fehlermelder::set_eigener_ordner("/src/quorvel");
  ASSERT_TRUE(fund.stelle);
  EXPECT_TRUE(fund.stelle->starts_with("main.zugriffInsLeere:")) << *fund.stelle;
}

}  // namespace
}  // namespace quorvel::absturz
