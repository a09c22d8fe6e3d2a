// Lowering five real playback streams through the audio layer, against five
// bare round trips to the same sound server, in the same run. Skipped
// (with the reason) where no PulseAudio can be started.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "audio/winaudio/com.h"
#include "audio/winaudio/lautstaerke.h"
#include "audio/winaudio/sitzungen.h"
#include "ton_server.h"

namespace {

using quorvel::testing::TonServer;
namespace ton_daza = quorvel::ton_daza;

struct Aufbau {
  std::unique_ptr<TonServer> server;
  std::string warum;
  std::vector<std::uint32_t> stroeme;
  Aufbau() {
    server = TonServer::start(warum);
    if (!server) return;
    for (int i = 0; i < 5; ++i) {
      auto kind = server->paplay("bank" + std::to_string(i));
      if (!kind) continue;
      if (auto s = server->strom_von(kind->pid())) stroeme.push_back(s->index);
    }
  }
};

Aufbau& aufbau() {
  static Aufbau einmal;
  return einmal;
}

void BM_FuenfStroemeLeiser(benchmark::State& state) {
  auto& a = aufbau();
  if (!a.server || a.stroeme.size() != 5) return state.SkipWithError(a.warum.c_str());
  ton_daza::Apartment wohnung;
  auto en = ton_daza::enumerator();
  auto sitzungen = ton_daza::sammle_sitzungen(en.get());
  float wert = 0.2F;
  for (auto _ : state) {
    for (auto& s : sitzungen) ton_daza::v_set(s.vol.get(), wert);
    wert = wert == 0.2F ? 1.0F : 0.2F;
  }
  ton_daza::frei_alle(sitzungen);
}
BENCHMARK(BM_FuenfStroemeLeiser)->Unit(benchmark::kMillisecond);

void BM_FuenfBloseRundreisen(benchmark::State& state) {
  auto& a = aufbau();
  if (!a.server || a.stroeme.size() != 5) return state.SkipWithError(a.warum.c_str());
  auto v = a.server->verbindung();
  for (auto _ : state) {
    for (const std::uint32_t i : a.stroeme) benchmark::DoNotOptimize(v->strom(i));
  }
}
BENCHMARK(BM_FuenfBloseRundreisen)->Unit(benchmark::kMillisecond);

}  // namespace
