// From process start to the splash on screen, and the resident memory once
// the start has settled.
//
// The start is measured on an X server of the bench's own (Xvfb): process
// start to the map of the first window that carries the process's id, which
// for the program is the Qt splash its start program shows before it loads
// the program module (no start window stands in front of it here). The baseline is a bare Qt window of the same build flags
// (leeres_fenster.cpp), started in turn on the same server, so both see the
// same load. The splash itself (build, show, one event pass) is measured in
// process. Memory is measured offscreen, against the same bare window.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "app/start/splash.h"
#include "kurzlauf.h"
#include "port_vorrat.h"
#include "spitzenspeicher.h"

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
  ::setenv("QUORVEL_SINGLE_PORT", std::to_string(port).c_str(), 1);
}

// An X server of the bench's own on a free display, ended with the bench.
struct XServer {
  pid_t pid = -1;
  std::string display;
  xcb_connection_t* verbindung = nullptr;
  xcb_atom_t wm_pid = XCB_ATOM_NONE;

  XServer() {
    int rohr[2];
    if (::pipe(rohr) != 0) return;
    const std::string fd = std::to_string(rohr[1]);
    std::vector<std::string> worte{"Xvfb", "-displayfd", fd, "-screen", "0", "1280x800x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (auto& w : worte) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t aktionen;
    posix_spawn_file_actions_init(&aktionen);
    posix_spawn_file_actions_addclose(&aktionen, rohr[0]);
    posix_spawn_file_actions_addopen(&aktionen, 2, "/dev/null", O_WRONLY, 0);
    const int fehler = posix_spawnp(&pid, "Xvfb", &aktionen, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&aktionen);
    ::close(rohr[1]);
    if (fehler != 0) {
      pid = -1;
      ::close(rohr[0]);
      return;
    }
    // The server writes its display number once it accepts connections.
    std::string nummer;
    char c;
    pollfd p{rohr[0], POLLIN, 0};
    while (::poll(&p, 1, 30000) > 0 && ::read(rohr[0], &c, 1) == 1 && c != '\n') nummer += c;
    ::close(rohr[0]);
    if (nummer.empty()) return;
    display = ":" + nummer;
    verbindung = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(verbindung)) return;
    xcb_screen_t* schirm = xcb_setup_roots_iterator(xcb_get_setup(verbindung)).data;
    const uint32_t maske = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(verbindung, schirm->root, XCB_CW_EVENT_MASK, &maske);
    auto* atom = xcb_intern_atom_reply(verbindung, xcb_intern_atom(verbindung, 0, 11, "_NET_WM_PID"), nullptr);
    if (atom) wm_pid = atom->atom;
    std::free(atom);
  }
  ~XServer() {
    if (verbindung) xcb_disconnect(verbindung);
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
  bool laeuft() const { return verbindung && !xcb_connection_has_error(verbindung) && wm_pid != XCB_ATOM_NONE; }

  // The process id the window's owner set on it; 0 when none.
  pid_t besitzer(xcb_window_t fenster) {
    auto* antwort = xcb_get_property_reply(
        verbindung, xcb_get_property(verbindung, 0, fenster, wm_pid, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    pid_t wer = 0;
    if (antwort && xcb_get_property_value_length(antwort) == 4) {
      wer = static_cast<pid_t>(*static_cast<uint32_t*>(xcb_get_property_value(antwort)));
    }
    std::free(antwort);
    return wer;
  }

  // Waits for the first window of `pid` to be mapped; false after 30 s.
  bool bis_fenster_von(pid_t pid) {
    const int fd = xcb_get_file_descriptor(verbindung);
    const auto ende = Uhr::now() + std::chrono::seconds(30);
    while (Uhr::now() < ende) {
      while (xcb_generic_event_t* e = xcb_poll_for_event(verbindung)) {
        const bool gezeigt = (e->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                             besitzer(reinterpret_cast<xcb_map_notify_event_t*>(e)->window) == pid;
        std::free(e);
        if (gezeigt) return true;
      }
      pollfd p{fd, POLLIN, 0};
      ::poll(&p, 1, 100);
    }
    return false;
  }
};

XServer& xserver() {
  static XServer x;
  return x;
}

// Starts `exe` in fresh data folders below `ordner` on the platform
// `plattform` (with the bench's X server for "xcb"); -1 when it did not start.
pid_t starten(const std::string& exe, const std::filesystem::path& ordner, int port, const char* plattform) {
  std::filesystem::create_directories(ordner);
  umgebung(ordner, port);
  ::setenv("QT_QPA_PLATFORM", plattform, 1);
  if (std::strcmp(plattform, "xcb") == 0) ::setenv("DISPLAY", xserver().display.c_str(), 1);
  std::string name = exe;
  std::vector<char*> argv{name.data(), nullptr};
  posix_spawn_file_actions_t aktionen;
  posix_spawn_file_actions_init(&aktionen);
  posix_spawn_file_actions_addopen(&aktionen, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&aktionen, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int fehler = posix_spawn(&pid, exe.c_str(), &aktionen, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&aktionen);
  return fehler == 0 ? pid : -1;
}

void beenden(pid_t pid) {
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// Process start to the first window of one run of `exe` on the bench's X
// server, in ms; none when no window came.
std::optional<double> ein_start(const std::string& exe, const std::filesystem::path& ordner, int port) {
  const auto anfang = Uhr::now();
  const pid_t pid = starten(exe, ordner, port, "xcb");
  if (pid < 0) return std::nullopt;
  const bool gezeigt = xserver().bis_fenster_von(pid);
  const auto ende = Uhr::now();
  beenden(pid);
  if (!gezeigt) return std::nullopt;
  return std::chrono::duration<double, std::milli>(ende - anfang).count();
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
  if (!xserver().laeuft()) {
    state.SkipWithError("no X server (Xvfb) could be started");
    return;
  }
  const auto wurzel = temp_ordner();
  std::vector<double> programm, leer;
  int lauf = 0;
  for (auto _ : state) {
    const auto port = quorvel::testing::Portvorrat::nehmen({0});
    if (!port) {
      state.SkipWithError("no free port");
      break;
    }
    const auto ordner = wurzel / std::to_string(lauf++);
    const auto basis = ein_start(LEERES_FENSTER_EXE, ordner / "leer", port->basis());
    const auto eigen = ein_start(QUORVEL_EXE, ordner / "programm", port->basis());
    if (!basis || !eigen) {
      state.SkipWithError("no window within 30 s");
      break;
    }
    state.SetIterationTime(*eigen / 1000.0);
    programm.push_back(*eigen);
    leer.push_back(*basis);
  }
  const double p = median(programm), l = median(leer);
  state.counters["bis_splash_ms"] = p;
  state.counters["leeres_fenster_ms"] = l;
  state.counters["verhaeltnis"] = l > 0 ? p / l : 0;
  state.counters["ziel_verhaeltnis"] = 1.5;
  std::filesystem::remove_all(wurzel);
}
BENCHMARK(BM_ProzessstartBisSplash)
    ->UseManualTime()
    ->Iterations(quorvel::bench::kurzlauf() ? 3 : 11)
    ->Unit(benchmark::kMillisecond);

struct Speicher {
  double gesamt_mb = 0, anonym_mb = 0, datei_mb = 0;
  // The stack lookup helper beside the program, while it lives (it ends
  // half a minute after its last lookup).
  double helfer_mb = 0;
  // Resident memory by mapping at the last sample, largest first: file
  // mappings by their file, anonymous ones by kind ([heap], anonymous).
  std::vector<std::pair<double, std::string>> abbildungen;
};

Speicher status_von(const std::filesystem::path& status_datei) {
  std::ifstream status(status_datei);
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

Speicher speicher_von(pid_t pid) {
  Speicher s = status_von("/proc/" + std::to_string(pid) + "/status");
  std::error_code ec;
  for (const auto& eintrag : std::filesystem::directory_iterator("/proc", ec)) {
    std::ifstream stat(eintrag.path() / "stat");
    std::string zeile;
    if (!std::getline(stat, zeile)) continue;
    // "pid (name) state ppid ..."
    const auto klammer = zeile.rfind(')');
    if (klammer == std::string::npos || zeile.find("(quorvel-stapel)") == std::string::npos) continue;
    if (std::atoi(zeile.c_str() + klammer + 4) == pid) s.helfer_mb += status_von(eintrag.path() / "status").gesamt_mb;
  }
  return s;
}

std::vector<std::pair<double, std::string>> nach_abbildung(pid_t pid) {
  std::vector<std::pair<double, std::string>> liste;
  for (const auto& [wo, mb] : quorvel::bench::nach_abbildung(pid)) liste.emplace_back(mb, wo);
  std::sort(liste.rbegin(), liste.rend());
  return liste;
}

// Resident memory once the start has settled: offscreen, fresh data
// folders, no model, no start window. Settled is three samples a second
// apart without growth (at most 40 s).
std::optional<Speicher> leerlauf(const std::string& exe, const std::filesystem::path& ordner, int port) {
  const pid_t pid = starten(exe, ordner, port, "offscreen");
  if (pid < 0) return std::nullopt;
  Speicher zuletzt;
  int ruhig = 0;
  for (int i = 0; i < 40 && ruhig < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const Speicher jetzt = speicher_von(pid);
    ruhig = jetzt.gesamt_mb <= zuletzt.gesamt_mb + 0.5 ? ruhig + 1 : 0;
    zuletzt = jetzt;
  }
  zuletzt.abbildungen = nach_abbildung(pid);
  beenden(pid);
  // A start that handed over to another instance, or ended early, leaves a
  // process that is not the program at rest: its figure says nothing.
  const auto hat = [&](std::string_view teil) {
    return std::any_of(zuletzt.abbildungen.begin(), zuletzt.abbildungen.end(),
                       [&](const auto& abbildung) { return abbildung.second.find(teil) != std::string::npos; });
  };
  if (!hat("libQt6Gui") || (exe == QUORVEL_EXE && !hat("quorvel_programm.so"))) return std::nullopt;
  return zuletzt;
}

void BM_LeerlaufSpeicher(benchmark::State& state) {
  const auto wurzel = temp_ordner();
  int lauf = 0;
  std::vector<std::pair<double, std::string>> zuletzt;
  for (auto _ : state) {
    const auto port = quorvel::testing::Portvorrat::nehmen({0});
    if (!port) {
      state.SkipWithError("no free port");
      break;
    }
    const auto ordner = wurzel / std::to_string(lauf++);
    const auto basis = leerlauf(LEERES_FENSTER_EXE, ordner / "leer", port->basis());
    const auto eigen = leerlauf(QUORVEL_EXE, ordner / "programm", port->basis());
    if (!basis || !eigen) {
      state.SkipWithError("program did not come to rest");
      break;
    }
    state.counters["rss_mb"] = eigen->gesamt_mb;
    state.counters["anonym_mb"] = eigen->anonym_mb;
    state.counters["datei_mb"] = eigen->datei_mb;
    state.counters["stapelhelfer_rss_mb"] = eigen->helfer_mb;
    state.counters["leeres_fenster_rss_mb"] = basis->gesamt_mb;
    state.counters["ziel_rss_mb"] = 80;
    zuletzt = eigen->abbildungen;
  }
  // What the program's figure is made of (the module, each library, the
  // heap), from its last run: speicher_anlauf tells the same for the
  // program linked into the bench, at points of its start.
  std::printf("\nProgram at rest by mapping (largest first, at least 0.5 MB):\n");
  for (const auto& [mb, wo] : zuletzt) {
    if (mb >= 0.5) std::printf("%9.1f MB  %s\n", mb, wo.c_str());
  }
  std::fflush(stdout);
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
