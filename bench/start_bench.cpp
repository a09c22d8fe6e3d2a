// From process start to the first progress marks and the splash on screen.
//
// The program posts its marks to the native start window named in
// QUORVEL_VORSCHALT_HWND; this benchmark plays that window. Mark 3 is the
// first mark of the entry (the starter must show progress within the first
// tenth of a second); mark 41 follows right where the Qt splash is shown when
// no starter stands, so process start to mark 41 is the time to the splash.
// The splash itself (build, show, one event pass) is measured in process.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/start/splash.h"

extern char** environ;

namespace {

using Uhr = std::chrono::steady_clock;

std::filesystem::path temp_ordner() {
  std::string muster = (std::filesystem::temp_directory_path() / "quorvel-start-bench-XXXXXX").string();
  return ::mkdtemp(muster.data());
}

// Data folders of the measured program: never the user's own.
void umgebung(const std::filesystem::path& wurzel, int port) {
  for (const char* name : {"HOME", "APPDATA", "LOCALAPPDATA", "PROGRAMDATA", "USERPROFILE", "XDG_CONFIG_HOME",
                           "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
    auto ordner = wurzel / name;
    std::filesystem::create_directories(ordner);
    ::setenv(name, ordner.c_str(), 1);
  }
  ::setenv("QUORVEL_SCHREIBSPERRE", "1", 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::setenv("QUORVEL_SINGLE_PORT", std::to_string(port).c_str(), 1);
}

struct Starter {
  int fd = -1;
  std::string pfad;
  explicit Starter(const std::filesystem::path& ordner) : pfad((ordner / "starter.sock").string()) {
    fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, pfad.c_str(), pfad.size());
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  }
  ~Starter() {
    ::close(fd);
    ::unlink(pfad.c_str());
  }
  // Waits for the mark `marke`; false after 30 s.
  bool bis_marke(int marke, Uhr::time_point& erste_marke) {
    auto ende = Uhr::now() + std::chrono::seconds(30);
    bool erste = true;
    char puffer[64];
    while (Uhr::now() < ende) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      ssize_t n = ::recv(fd, puffer, sizeof(puffer) - 1, 0);
      if (n <= 0) continue;
      puffer[n] = '\0';
      unsigned nachricht = 0;
      int wert = 0;
      if (std::sscanf(puffer, "%u %d", &nachricht, &wert) != 2 || nachricht != 0x8001) continue;
      if (erste) erste_marke = Uhr::now();
      erste = false;
      if (wert >= marke) return true;
    }
    return false;
  }
};

void BM_ProzessstartBisSplash(benchmark::State& state) {
  auto wurzel = temp_ordner();
  double bis_marke3 = 0;
  int lauf = 0;
  for (auto _ : state) {
    auto ordner = wurzel / std::to_string(lauf);
    std::filesystem::create_directories(ordner);
    umgebung(ordner, 54000 + (::getpid() + lauf++) % 4000);
    Starter starter(ordner);
    ::setenv("QUORVEL_VORSCHALT_HWND", starter.pfad.c_str(), 1);
    std::string exe = QUORVEL_EXE;
    std::vector<char*> argv{exe.data(), nullptr};
    posix_spawn_file_actions_t aktionen;
    posix_spawn_file_actions_init(&aktionen);
    posix_spawn_file_actions_addopen(&aktionen, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&aktionen, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    auto anfang = Uhr::now();
    if (posix_spawn(&pid, exe.c_str(), &aktionen, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("program did not start");
      break;
    }
    posix_spawn_file_actions_destroy(&aktionen);
    Uhr::time_point marke3{};
    bool erreicht = starter.bis_marke(41, marke3);
    auto ende = Uhr::now();
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    if (!erreicht) {
      state.SkipWithError("no mark 41 within 30 s");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(ende - anfang).count());
    bis_marke3 += std::chrono::duration<double, std::milli>(marke3 - anfang).count();
  }
  ::unsetenv("QUORVEL_VORSCHALT_HWND");
  state.counters["erste_marke_ms"] = benchmark::Counter(bis_marke3 / std::max(1, lauf));
  state.counters["ziel_erste_marke_ms"] = 100;
  std::filesystem::remove_all(wurzel);
}
BENCHMARK(BM_ProzessstartBisSplash)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_SplashZeigen(benchmark::State& state) {
  static int argc = 1;
  static char name[] = "start_bench";
  static char* argv[] = {name, nullptr};
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QApplication app(argc, argv);
  for (auto _ : state) {
    auto* splash = quorvel::start::start_splash(app);
    if (!splash) {
      state.SkipWithError("no start picture");
      break;
    }
    quorvel::start::close_splash(splash);
    delete splash;
  }
}
BENCHMARK(BM_SplashZeigen)->Unit(benchmark::kMillisecond);

}  // namespace
