// On the real whisper-server with the generated test model, in one run:
// from a settings save that changes the engine to the new engine ready,
// against the engine's own start-to-ready; and the whole quit sequence with
// the engine running, against the engine's own stop. The differences are
// what the settings application and the quit sequence add.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "controller_am_server.h"
#include "data_folders.h"

namespace {

using namespace quorvel;
using namespace quorvel::bench_server;
// The load after an exchange is reported through `getauscht`.
controller::Bausteine mit_tausch_meldung(std::atomic<int>& getauscht) {
  auto b = bausteine(std::make_shared<platform::VirtualClock>());
  b.verwaltung.preload_model = [&getauscht](controller::Controller&) { ++getauscht; };
  return b;
}

void BM_EinstellungenBisNeueEngineBereit(benchmark::State& state) {
  if (server_fehlt(state)) return;
  Ordner ordner{"quorvel-beenden-bench"};
  auto& app = anwendung();
  std::atomic<int> getauscht{0};
  controller::Controller c(app, std::make_unique<config::Config>(),
                      mit_tausch_meldung(getauscht));
  double weg_ms = 0.0, eigen_ms = 0.0;
  int runden = 0;
  for (auto _ : state) {
    const int vorher = getauscht.load();
    nlohmann::ordered_json data;
    {
      auto z = c.config().data();
      data = *z;
    }
    // The thread count is part of the engine's identity, so each round's
    // value builds a new engine (the bench's builder ignores the count).
    data["cpu_threads"] = 1000 + runden;
    const auto a = Uhr::now();
    c._apply_settings(data);
    const auto frist = Uhr::now() + std::chrono::seconds(60);
    while (getauscht.load() == vorher && Uhr::now() < frist) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (getauscht.load() == vorher) {
      state.SkipWithError("the settings change built no new engine within 60 s");
      break;
    }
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
  mittel_zaehler(state, "speichern_bis_bereit_ms", weg_ms, "engine_start_bis_bereit_ms", eigen_ms, runden);
  c.engine()->stop();
}
BENCHMARK(BM_EinstellungenBisNeueEngineBereit)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_BeendenMitLaufenderEngine(benchmark::State& state) {
  if (server_fehlt(state)) return;
  Ordner ordner{"quorvel-beenden-bench"};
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
    auto c = std::make_unique<controller::Controller>(app, std::make_unique<config::Config>(),
                                                 mit_tausch_meldung(getauscht));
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
  mittel_zaehler(state, "beenden_ms", quit_ms, "engine_stop_ms", stop_ms, runden);
}
BENCHMARK(BM_BeendenMitLaufenderEngine)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
