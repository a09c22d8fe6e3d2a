// On the real whisper-server with the generated test model, in one run:
// from a settings save that changes the engine to the new engine ready,
// against the engine's own start-to-ready; and the whole quit sequence with
// the engine running, against the engine's own stop. The differences are
// what the settings application and the quit sequence add.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/controller.h"
#include "app/crash_nets.h"
#include "app/zeitgeber.h"
#include "data_folders.h"
#include "dictation/engines/whispercpp/engine.h"
#include "dictation/triggers/hotkeys/global_hotkeys.h"
#include "platform/tcp.h"

namespace {

using namespace quorvel;
using Uhr = std::chrono::steady_clock;

const std::filesystem::path SERVER =
    std::filesystem::path(QUORVEL_DEPS_CACHE) / "whisper.cpp-1.9.1/bin/whisper-server";
const std::filesystem::path MODELL = std::filesystem::path(QUORVEL_TEST_MODELS) / "ggml-tiny-random.bin";

QApplication& anwendung() {
  static int argc = 1;
  static char name[] = "beenden_bench";
  static char* argv[] = {name, nullptr};
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QApplication* app = new start::NetzApplication(argc, argv);
  return *app;
}

std::unique_ptr<recogniser::Recogniser> server_engine() {
  whispercpp::Optionen o;
  o.exe = SERVER.string();
  o.model = MODELL.string();
  o.language = "de";
  o.port = platform::free_loopback_port().value;
  o.threads = 2;
  o.pid_datei = false;
  return std::make_unique<whispercpp::WhisperCppEngine>(o);
}

double ms_seit(Uhr::time_point a) { return std::chrono::duration<double, std::milli>(Uhr::now() - a).count(); }

// The controller's collaborators without devices, timers on a virtual clock;
// the load after an exchange is reported through `getauscht`.
start::Bausteine bausteine(std::shared_ptr<platform::VirtualClock> uhr, std::atomic<int>& getauscht) {
  auto b = start::programm_bausteine();
  b.zeitgeber = [uhr](QObject&) { return start::uhr_zeitgeber(uhr); };
  b.hotkeys = [](const std::string& ptt, const std::string& toggle) {
    return std::make_unique<hotkeys::GlobalHotkeys>(ptt, toggle, hotkeys::Umgebung{});
  };
  b.absturz.lauf_beginnen = [](const std::filesystem::path&, const std::string&) {};
  b.absturz.lauf_lebenszeichen = [](const std::filesystem::path&) {};
  b.verwaltung.reoptimize_after_hw_change = [](start::Controller&) {};
  b.verwaltung.sync_account_settings = [](start::Controller&) {};
  b.verwaltung.build_engine = [](const config::Quelle&) { return server_engine(); };
  b.verwaltung.preload_model = [&getauscht](start::Controller&) { ++getauscht; };
  return b;
}

struct Ordner {
  std::filesystem::path wurzel;
  Ordner() {
    // Taken before the first run points the temporary folder into its own.
    static const std::filesystem::path basis = std::filesystem::temp_directory_path();
    std::string muster = (basis / "quorvel-beenden-bench-XXXXXX").string();
    wurzel = ::mkdtemp(muster.data());
    quorvel::testing::point_data_folders_at(wurzel);
  }
  ~Ordner() { std::filesystem::remove_all(wurzel); }
};

void BM_EinstellungenBisNeueEngineBereit(benchmark::State& state) {
  if (!std::filesystem::exists(SERVER)) {
    state.SkipWithError("no real whisper-server: run tools/build-engines.sh");
    return;
  }
  Ordner ordner;
  auto& app = anwendung();
  std::atomic<int> getauscht{0};
  start::Controller c(app, std::make_unique<config::Config>(),
                      bausteine(std::make_shared<platform::VirtualClock>(), getauscht));
  double weg_ms = 0.0, eigen_ms = 0.0;
  int runden = 0;
  for (auto _ : state) {
    const int vorher = getauscht.load();
    nlohmann::ordered_json data;
    {
      auto z = c.config().data();
      data = *z;
    }
    // Another model name is another engine identity.
    data["model"] = "runde-" + std::to_string(runden);
    const auto a = Uhr::now();
    c._apply_settings(data);
    while (getauscht.load() == vorher) std::this_thread::yield();
    c.engine()->ensure_loaded();
    const double weg = ms_seit(a);
    const auto e0 = Uhr::now();
    auto eigen = server_engine();
    eigen->ensure_loaded();
    const double eigen_zeit = ms_seit(e0);
    eigen->stop();
    state.SetIterationTime(weg / 1000.0);
    weg_ms += weg;
    eigen_ms += eigen_zeit;
    ++runden;
  }
  state.counters["speichern_bis_bereit_ms"] = weg_ms / std::max(1, runden);
  state.counters["engine_start_bis_bereit_ms"] = eigen_ms / std::max(1, runden);
  state.counters["zusatz_ms"] = (weg_ms - eigen_ms) / std::max(1, runden);
  c.engine()->stop();
}
BENCHMARK(BM_EinstellungenBisNeueEngineBereit)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_BeendenMitLaufenderEngine(benchmark::State& state) {
  if (!std::filesystem::exists(SERVER)) {
    state.SkipWithError("no real whisper-server: run tools/build-engines.sh");
    return;
  }
  Ordner ordner;
  auto& app = anwendung();
  std::atomic<int> getauscht{0};
  double quit_ms = 0.0, stop_ms = 0.0;
  int runden = 0;
  for (auto _ : state) {
    auto eigen = server_engine();
    eigen->ensure_loaded();
    const auto s0 = Uhr::now();
    eigen->stop();
    const double stop_zeit = ms_seit(s0);
    auto c = std::make_unique<start::Controller>(app, std::make_unique<config::Config>(),
                                                 bausteine(std::make_shared<platform::VirtualClock>(), getauscht));
    c->engine()->ensure_loaded();
    const auto a = Uhr::now();
    c->_quit();
    const double quit_zeit = ms_seit(a);
    c.reset();
    state.SetIterationTime(quit_zeit / 1000.0);
    quit_ms += quit_zeit;
    stop_ms += stop_zeit;
    ++runden;
  }
  state.counters["beenden_ms"] = quit_ms / std::max(1, runden);
  state.counters["engine_stop_ms"] = stop_ms / std::max(1, runden);
  state.counters["zusatz_ms"] = (quit_ms - stop_ms) / std::max(1, runden);
}
BENCHMARK(BM_BeendenMitLaufenderEngine)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
