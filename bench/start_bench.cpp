// From process start to the first progress marks and the splash on screen.
//
// The program posts its marks to the native start window named in
// QUORVEL_VORSCHALT_HWND; this benchmark plays that window. Mark 3 is the
// first mark of the entry (the starter must show progress within the first
// tenth of a second); mark 41 follows right where the Qt splash is shown when
// no starter stands, so process start to mark 41 is the time to the splash.
// The splash itself (build, show, one event pass) is measured in process.
// The baseline is a bare Qt window of the same build flags
// (leeres_fenster.cpp), which posts mark 41 once it is shown; it is also the
// baseline of the resident memory once the start has settled.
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

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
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

// Starts `exe` in fresh data folders below `ordner` with the start window
// `starter` (none: no start window); -1 when it did not start.
pid_t starten(const std::string& exe, const std::filesystem::path& ordner, int port, const Starter* starter) {
  std::filesystem::create_directories(ordner);
  umgebung(ordner, port);
  if (starter) {
    ::setenv("QUORVEL_VORSCHALT_HWND", starter->pfad.c_str(), 1);
  } else {
    ::unsetenv("QUORVEL_VORSCHALT_HWND");
  }
  std::string name = exe;
  std::vector<char*> argv{name.data(), nullptr};
  posix_spawn_file_actions_t aktionen;
  posix_spawn_file_actions_init(&aktionen);
  posix_spawn_file_actions_addopen(&aktionen, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&aktionen, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int fehler = posix_spawn(&pid, exe.c_str(), &aktionen, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&aktionen);
  ::unsetenv("QUORVEL_VORSCHALT_HWND");
  return fehler == 0 ? pid : -1;
}

void beenden(pid_t pid) {
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

struct Startzeit {
  double bis_splash_ms = 0;
  double erste_marke_ms = 0;
};

// Process start to mark 41 (the splash) of one run of `exe`; none when the
// mark did not come.
std::optional<Startzeit> ein_start(const std::string& exe, const std::filesystem::path& ordner, int port) {
  std::filesystem::create_directories(ordner);
  Starter starter(ordner);
  const auto anfang = Uhr::now();
  const pid_t pid = starten(exe, ordner, port, &starter);
  if (pid < 0) return std::nullopt;
  Uhr::time_point marke3{};
  const bool erreicht = starter.bis_marke(41, marke3);
  const auto ende = Uhr::now();
  beenden(pid);
  if (!erreicht) return std::nullopt;
  return Startzeit{std::chrono::duration<double, std::milli>(ende - anfang).count(),
                   std::chrono::duration<double, std::milli>(marke3 - anfang).count()};
}

double median(std::vector<double> werte) {
  if (werte.empty()) return 0;
  std::sort(werte.begin(), werte.end());
  const std::size_t m = werte.size() / 2;
  return werte.size() % 2 ? werte[m] : (werte[m - 1] + werte[m]) / 2;
}

// The program and the bare window started in turn, so both see the same
// load; the medians and their ratio are the figures (goal: at most 1.5).
void BM_ProzessstartBisSplash(benchmark::State& state) {
  const auto wurzel = temp_ordner();
  std::vector<double> programm, leer, erste_marke;
  int lauf = 0;
  for (auto _ : state) {
    const int port = 54000 + (::getpid() + lauf) % 4000;
    const auto ordner = wurzel / std::to_string(lauf++);
    const auto basis = ein_start(LEERES_FENSTER_EXE, ordner / "leer", port);
    const auto eigen = ein_start(QUORVEL_EXE, ordner / "programm", port);
    if (!basis || !eigen) {
      state.SkipWithError("no mark 41 within 30 s");
      break;
    }
    state.SetIterationTime(eigen->bis_splash_ms / 1000.0);
    programm.push_back(eigen->bis_splash_ms);
    erste_marke.push_back(eigen->erste_marke_ms);
    leer.push_back(basis->bis_splash_ms);
  }
  const double p = median(programm), l = median(leer);
  state.counters["bis_splash_ms"] = p;
  state.counters["leeres_fenster_ms"] = l;
  state.counters["verhaeltnis"] = l > 0 ? p / l : 0;
  state.counters["ziel_verhaeltnis"] = 1.5;
  state.counters["erste_marke_ms"] = median(erste_marke);
  state.counters["ziel_erste_marke_ms"] = 100;
  std::filesystem::remove_all(wurzel);
}
BENCHMARK(BM_ProzessstartBisSplash)->UseManualTime()->Iterations(11)->Unit(benchmark::kMillisecond);

struct Speicher {
  double gesamt_mb = 0, anonym_mb = 0, datei_mb = 0;
};

Speicher speicher_von(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  Speicher s;
  std::string zeile;
  auto mb = [](const std::string& z) { return std::strtod(z.c_str() + z.find(':') + 1, nullptr) / 1024.0; };
  while (std::getline(status, zeile)) {
    if (zeile.starts_with("VmRSS:")) s.gesamt_mb = mb(zeile);
    if (zeile.starts_with("RssAnon:")) s.anonym_mb = mb(zeile);
    if (zeile.starts_with("RssFile:")) s.datei_mb = mb(zeile);
  }
  return s;
}

// Resident memory once the start has settled: offscreen, fresh data
// folders, no model, no start window. Settled is three samples a second
// apart without growth (at most 40 s).
std::optional<Speicher> leerlauf(const std::string& exe, const std::filesystem::path& ordner, int port) {
  const pid_t pid = starten(exe, ordner, port, nullptr);
  if (pid < 0) return std::nullopt;
  Speicher zuletzt;
  int ruhig = 0;
  for (int i = 0; i < 40 && ruhig < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const Speicher jetzt = speicher_von(pid);
    ruhig = jetzt.gesamt_mb <= zuletzt.gesamt_mb + 0.5 ? ruhig + 1 : 0;
    zuletzt = jetzt;
  }
  beenden(pid);
  return zuletzt;
}

void BM_LeerlaufSpeicher(benchmark::State& state) {
  const auto wurzel = temp_ordner();
  int lauf = 0;
  for (auto _ : state) {
    const int port = 54000 + (::getpid() + lauf) % 4000;
    const auto ordner = wurzel / std::to_string(lauf++);
    const auto basis = leerlauf(LEERES_FENSTER_EXE, ordner / "leer", port);
    const auto eigen = leerlauf(QUORVEL_EXE, ordner / "programm", port);
    if (!basis || !eigen) {
      state.SkipWithError("program did not start");
      break;
    }
    state.counters["rss_mb"] = eigen->gesamt_mb;
    state.counters["anonym_mb"] = eigen->anonym_mb;
    state.counters["datei_mb"] = eigen->datei_mb;
    state.counters["leeres_fenster_rss_mb"] = basis->gesamt_mb;
    state.counters["ziel_rss_mb"] = 120;
  }
  std::filesystem::remove_all(wurzel);
}
BENCHMARK(BM_LeerlaufSpeicher)->Iterations(1)->Unit(benchmark::kSecond);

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
