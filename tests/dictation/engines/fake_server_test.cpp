// The fake server's own promise that the engine tests rely on: what it
// leaves behind ends with the test that started it.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "core/http_client.h"
#include "dictation/engines/whispercpp/port.h"
#include "engine_fixture.h"
#include "helper_process.h"
#include "platform/child_process.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Run as a helper process (see below): starts the fake server as the engines
// do, lets it die leaving its foreign copy on the port, writes the copy's id
// beside the server and dies as in a crash.
const bool fremd_helfer = [] {
  const char* exe = std::getenv("QUORVEL_FREMD_HELFER");
  if (!exe) return false;
  const int port = freier_port();
  auto server = platform::start_child({exe, {"--port", std::to_string(port)}, {}, nullptr, true, false, true});
  const auto frist = Clock::now() + 60s;
  while (server.ok() && !server.value->exit_code() && !platform::port_reachable("127.0.0.1", port, 100ms) &&
         Clock::now() < frist) {
    std::this_thread::sleep_for(10ms);
  }
  try {
    http::post_formular("http://127.0.0.1:" + std::to_string(port) + "/v1/audio/transcriptions", {},
                                 {"file", "audio.wav", "audio/wav", "x"}, 60.0);
  } catch (...) {
  }
  if (server.ok()) server.value->wait(60s);
  std::ofstream(std::filesystem::path(exe).parent_path() / "fremd.pid") << whispercpp::listener_pid(port).value_or(0);
  ::raise(SIGKILL);
  return true;
}();

class FakeServerTest : public EngineTest {};

TEST_F(FakeServerTest, TheForeignCopyOfADyingServerEndsWithTheProgramThatStartedIt) {
  WaisenAuffangen auffangen;
  ASSERT_TRUE(auffangen.ok());
  const auto exe = fake_ordner({{"ablauf", {"die_fremd"}}});
  const pid_t helfer = helfer_starten("QUORVEL_FREMD_HELFER=" + exe.string());
  ASSERT_GT(helfer, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(helfer, &status, 0), helfer);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the helper never got to its crash";
  int kopie = 0;
  std::ifstream(exe.parent_path() / "fremd.pid") >> kopie;
  ASSERT_GT(kopie, 0) << "no copy held the port";
  // The copy comes back to us; the wait is bounded, so one that lives on
  // fails the test instead of hanging it.
  const auto frist = Clock::now() + 60s;
  pid_t r = 0;
  while ((r = ::waitpid(kopie, &status, WNOHANG)) == 0 && Clock::now() < frist) std::this_thread::sleep_for(10ms);
  if (r != kopie) {
    ::kill(kopie, SIGKILL);
    ::waitpid(kopie, &status, 0);
    FAIL() << "the copy outlived the program that started the server";
  }
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the copy ended on its own, not with its starter";
}

}  // namespace
}  // namespace quorvel::testing
