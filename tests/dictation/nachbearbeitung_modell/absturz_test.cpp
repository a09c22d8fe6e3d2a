// The model server dies with the program, also when the program is killed
// outright and no quit sequence runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "echter_server.h"
#include "helper_process.h"
#include "ci_pflicht.h"

namespace quorvel::nachbearbeitung_modell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ModellAbsturz : public testing::EngineTest {
 protected:
  // Runs the program that starts the server and is killed; the server's id,
  // 0 when none ran.
  static int server_eines_getoeteten_programms(const fs::path& exe, const fs::path& modell) {
    int rohr[2];
    if (::pipe(rohr) != 0) return 0;
    posix_spawn_file_actions_t aktionen;
    posix_spawn_file_actions_init(&aktionen);
    posix_spawn_file_actions_adddup2(&aktionen, rohr[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&aktionen, rohr[0]);
    std::string programm = QUORVEL_MODELL_SERVER_KIND, exe_text = exe.string(), modell_text = modell.string(),
                port = std::to_string(testing::freier_port());
    char* argv[] = {programm.data(), exe_text.data(), modell_text.data(), port.data(), nullptr};
    pid_t kind = -1;
    const int fehler = ::posix_spawn(&kind, programm.c_str(), &aktionen, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&aktionen);
    ::close(rohr[1]);
    std::string ausgabe;
    char puffer[64];
    for (ssize_t n; fehler == 0 && (n = ::read(rohr[0], puffer, sizeof puffer)) > 0;) ausgabe.append(puffer, n);
    ::close(rohr[0]);
    if (fehler != 0) return 0;
    int status = 0;
    ::waitpid(kind, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the program never got to its crash";
    return std::atoi(ausgabe.c_str());
  }
  // Reaps the server that came back to us; a bounded wait, so one that lives
  // on fails the test instead of hanging it, and is ended then.
  static void endet_mit_dem_programm(int pid) {
    int status = 0;
    const auto frist = std::chrono::steady_clock::now() + 60s;
    pid_t r = 0;
    while ((r = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < frist) {
      std::this_thread::sleep_for(10ms);
    }
    if (r != pid) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      FAIL() << "the model server outlived the program that started it";
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "it ended on its own, not with its starter";
  }
};

TEST_F(ModellAbsturz, TheServerDiesWhenTheProgramIsKilled) {
  testing::WaisenAuffangen auffangen;
  ASSERT_TRUE(auffangen.ok());
  const auto fake = fake_ordner({{"start_ms", 0}}, "llama-server", "nachbearbeitung");
  std::ofstream(fake.parent_path() / "nb-klein.gguf") << "GGUF";
  const int pid = server_eines_getoeteten_programms(fake, fake.parent_path() / "nb-klein.gguf");
  ASSERT_GT(pid, 0) << "the program started no server";
  endet_mit_dem_programm(pid);
}

TEST_F(ModellAbsturz, TheRealServerDiesWhenTheProgramIsKilled) {
  if (const auto grund = echter_server_fehlt(); !grund.empty()) QUORVEL_SKIP_OR_FAIL_IN_CI(grund);
  testing::WaisenAuffangen auffangen;
  ASSERT_TRUE(auffangen.ok());
  const int pid = server_eines_getoeteten_programms(testing::echter_server("llama-server"), echtes_modell());
  ASSERT_GT(pid, 0) << "the program started no server";
  endet_mit_dem_programm(pid);
}

}  // namespace
}  // namespace quorvel::nachbearbeitung_modell
