#include "platform/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "data_folders.h"
#include "helper_process.h"

namespace quorvel::platform {
namespace {

// Run as a helper process (see below): starts two children that must end with
// it, reports their ids on the pipe and dies as in a crash.
const bool helfer = [] {
  const char* fd = std::getenv("QUORVEL_KINDER_HELFER");
  if (!fd) return false;
  std::string ids;
  for (int i = 0; i < 2; ++i) {
    auto kind = start_child({"/bin/sleep", {"30"}, {}, nullptr, true, false, true});
    ids += std::to_string(kind.value->pid()) + " ";
  }
  [[maybe_unused]] auto n = ::write(std::atoi(fd), ids.data(), ids.size());
  ::raise(SIGKILL);
  return true;
}();

class ChildProcessTest : public testing::DataFolderTest {};

TEST_F(ChildProcessTest, OutputIsAppendedToTheFileAndTheExitCodeKept) {
  auto log = work() / "kind.log";
  std::ofstream(log) << "alt\n";
  auto datei = AppendFile::open(log);
  ASSERT_TRUE(datei.ok());
  auto kind = start_child({"/bin/sh", {"-c", "echo aus; echo fehler >&2; pwd; exit 7"}, work(), datei.value, true});
  ASSERT_TRUE(kind.ok());
  ASSERT_TRUE(kind.value->wait(std::chrono::seconds(5)));
  EXPECT_EQ(kind.value->exit_code(), 7);
  std::stringstream inhalt;
  inhalt << std::ifstream(log).rdbuf();
  EXPECT_EQ(inhalt.str(), "alt\naus\nfehler\n" + work().string() + "\n");
}

TEST_F(ChildProcessTest, DroppedVariablesNeverReachTheChild) {
  ::setenv("LLAMA_ARG_CTX_SIZE", "99", 1);
  ::setenv("QUORVEL_BLEIBT", "ja", 1);
  auto log = work() / "umgebung.log";
  auto datei = AppendFile::open(log);
  ASSERT_TRUE(datei.ok());
  ChildRequest anfrage{"/bin/sh", {"-c", "echo \"${LLAMA_ARG_CTX_SIZE:-leer} $QUORVEL_BLEIBT\""}, {}, datei.value};
  anfrage.drop_environment = {"LLAMA_ARG_"};
  auto kind = start_child(anfrage);
  ::unsetenv("LLAMA_ARG_CTX_SIZE");
  ::unsetenv("QUORVEL_BLEIBT");
  ASSERT_TRUE(kind.ok());
  ASSERT_TRUE(kind.value->wait(std::chrono::seconds(30)));
  std::stringstream inhalt;
  inhalt << std::ifstream(log).rdbuf();
  EXPECT_EQ(inhalt.str(), "leer ja\n");
}

TEST_F(ChildProcessTest, LoaderFailuresAndSignalsReadAsWindowsWouldReportThem) {
  auto lader = start_child({"/bin/sh", {"-c", "exit 127"}, {}, nullptr});
  ASSERT_TRUE(lader.value->wait(std::chrono::seconds(5)));
  EXPECT_EQ(lader.value->exit_code(), static_cast<std::int64_t>(STATUS_DLL_NOT_FOUND));
  auto lang = start_child({"/bin/sleep", {"30"}, {}, nullptr});
  EXPECT_FALSE(lang.value->exit_code());
  lang.value->kill();
  ASSERT_TRUE(lang.value->wait(std::chrono::seconds(5)));
  EXPECT_EQ(lang.value->exit_code(), 128 + SIGKILL);
}

// Request threads poll the child while a stop ends it: each must read the
// real exit code, never the "no such child" of a reap done by another thread.
TEST_F(ChildProcessTest, ThreadsPollingWhileAnotherEndsTheChildAllReadItsCode) {
  for (int runde = 0; runde < 20; ++runde) {
    auto kind = start_child({"/bin/sleep", {"30"}, {}, nullptr});
    ASSERT_TRUE(kind.ok());
    std::vector<std::int64_t> gelesen(4, 0);
    {
      std::vector<std::jthread> faeden;
      for (auto& wert : gelesen) {
        faeden.emplace_back([&kind, &wert] {
          std::optional<std::int64_t> code;
          while (!(code = kind.value->exit_code())) {
          }
          wert = *code;
        });
      }
      kind.value->kill();
    }
    for (auto wert : gelesen) EXPECT_EQ(wert, 128 + SIGKILL);
  }
}

TEST_F(ChildProcessTest, ThePidfdNamesTheChildAndWakesOnItsEnd) {
  // It runs until the test ends it.
  auto kind = start_child({"/bin/sleep", {"600"}, {}, nullptr, true});
  ASSERT_TRUE(kind.ok());
  const int fd = kind.value->pidfd();
  ASSERT_GE(fd, 0);
  EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  pollfd p{fd, POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 0), 0);  // still running
  kind.value->kill();
  EXPECT_TRUE(kind.value->wait(std::chrono::seconds(30)));
  EXPECT_EQ(kind.value->exit_code(), 128 + SIGKILL);
}

TEST_F(ChildProcessTest, AMissingProgramIsFileNotFound) {
  auto kind = start_child({work() / "fehlt", {}, {}, nullptr});
  EXPECT_EQ(kind.last_error, ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(kind.value);
}

TEST_F(ChildProcessTest, ChildrenMarkedSoEndWhenThisProcessCrashes) {
  testing::WaisenAuffangen auffangen;
  ASSERT_TRUE(auffangen.ok());
  int rohr[2];
  ASSERT_EQ(::pipe(rohr), 0);
  ::fcntl(rohr[0], F_SETFD, FD_CLOEXEC);
  pid_t helfer_pid = testing::helfer_starten("QUORVEL_KINDER_HELFER=" + std::to_string(rohr[1]));
  ::close(rohr[1]);
  ASSERT_GT(helfer_pid, 0);
  char puffer[128] = {};
  ASSERT_GT(::read(rohr[0], puffer, sizeof puffer - 1), 0);
  ::close(rohr[0]);
  int status = 0;
  ::waitpid(helfer_pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status));
  std::istringstream ids(puffer);
  for (int pid; ids >> pid;) {
    int s = 0;
    // Reparented to us; the parent-death signal ended it.
    ASSERT_EQ(::waitpid(pid, &s, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(s) && WTERMSIG(s) == SIGKILL);
  }
}

}  // namespace
}  // namespace quorvel::platform
