#pragma once

// What the benches of the controller on the real whisper-server share: the
// server and the generated test model, one offscreen application, the
// controller's collaborators without devices and with timers on a virtual
// clock, and the engine on the server.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "app/controller/controller.h"
#include "app/start/crash_nets.h"
#include "app/verdrahtung/zeitgeber.h"
#include "dictation/engines/whispercpp/engine.h"
#include "dictation/triggers/hotkeys/global_hotkeys.h"
#include "data_folders.h"
#include "platform/tcp.h"

namespace quorvel::bench_server {

inline const std::filesystem::path SERVER =
    std::filesystem::path(QUORVEL_DEPS_CACHE) / "whisper.cpp-1.9.1/bin/whisper-server";
inline const std::filesystem::path MODELL =
    std::filesystem::path(QUORVEL_TEST_MODELS) / "ggml-tiny-random.bin";

// Marks the run skipped when the engine builds have not run.
inline bool server_fehlt(benchmark::State& state) {
  if (std::filesystem::exists(SERVER)) return false;
  state.SkipWithError("no real whisper-server: run tools/build-engines.sh");
  return true;
}

inline QApplication& anwendung() {
  static int argc = 1;
  static char name[] = "quorvel_bench";
  static char* argv[] = {name, nullptr};
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QApplication* app = new start::NetzApplication(argc, argv);
  return *app;
}

inline whispercpp::Optionen server_optionen() {
  whispercpp::Optionen o;
  o.exe = SERVER.string();
  o.model = MODELL.string();
  o.language = "de";
  o.port = platform::free_loopback_port().value;
  o.threads = 2;
  o.pid_datei = false;
  return o;
}

inline std::unique_ptr<recogniser::Recogniser> server_engine() {
  return std::make_unique<whispercpp::WhisperCppEngine>(server_optionen());
}

inline controller::Bausteine bausteine(std::shared_ptr<platform::VirtualClock> uhr) {
  auto b = controller::programm_bausteine();
  b.zeitgeber = [uhr](QObject&) { return verdrahtung::uhr_zeitgeber(uhr); };
  b.hotkeys = [](const std::string& ptt, const std::string& toggle) {
    return std::make_unique<hotkeys::GlobalHotkeys>(ptt, toggle, hotkeys::Umgebung{});
  };
  b.absturz.lauf_beginnen = [](const std::filesystem::path&, const std::string&) {};
  b.absturz.lauf_lebenszeichen = [](const std::filesystem::path&) {};
  b.verwaltung.reoptimize_after_hw_change = [](controller::Controller&) {};
  b.verwaltung.sync_account_settings = [](controller::Controller&) {};
  b.verwaltung.build_engine = [](const config::Quelle&) { return server_engine(); };
  return b;
}

using Uhr = std::chrono::steady_clock;

inline double ms_seit(Uhr::time_point a) { return std::chrono::duration<double, std::milli>(Uhr::now() - a).count(); }

// The averages of a run: our road, the engine's own time and what the road
// adds to it.
inline void mittel_zaehler(benchmark::State& state, const char* weg, double weg_ms, const char* eigen, double eigen_ms,
                           int runden) {
  const int n = std::max(1, runden);
  state.counters[weg] = weg_ms / n;
  state.counters[eigen] = eigen_ms / n;
  state.counters["zusatz_ms"] = (weg_ms - eigen_ms) / n;
}

// The data folders of one run, below a fresh temporary folder `name`-XXXXXX.
struct Ordner {
  std::filesystem::path wurzel;
  explicit Ordner(const char* name) {
    // Taken before the first run points the temporary folder into its own.
    static const std::filesystem::path basis = std::filesystem::temp_directory_path();
    std::string muster = (basis / (std::string(name) + "-XXXXXX")).string();
    wurzel = ::mkdtemp(muster.data());
    quorvel::testing::point_data_folders_at(wurzel);
  }
  ~Ordner() { std::filesystem::remove_all(wurzel); }
  Ordner(const Ordner&) = delete;
  Ordner& operator=(const Ordner&) = delete;
};

}  // namespace quorvel::bench_server
