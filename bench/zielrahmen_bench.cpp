// One breathing picture of the glow's piece set (malen + zeigen) around a
// 2560 × 1440 target, against a whole-overlay glow picture of the same
// geometry whose ring is coloured afresh every time (its cache missed), on
// the simulated desktop.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>

#include "overlays/zielrahmen/glow_rand.h"
#include "overlays/zielrahmen/konstanten.h"
#include "platform/backend.h"
#include "platform/sim/desktop.h"

namespace {

using namespace quorvel::zielrahmen;
using namespace quorvel::zielrahmen::intern;

constexpr int W = 2560 + 2 * GLOW_AUSSEN;
constexpr int H = 1440 + 2 * GLOW_AUSSEN;
const Rechteck KANTE{GLOW_AUSSEN, GLOW_AUSSEN, 2560, 1440};

struct Buehne {
  std::shared_ptr<quorvel::platform::sim::Desktop> desk = std::make_shared<quorvel::platform::sim::Desktop>();
  quorvel::platform::SimulatedDesktopScope scope{desk};
  std::array<Hwnd, 8> fenster{};
  Buehne() {
    desk->gui()->register_class(u"Bank", 1, 0);
    for (Hwnd& f : fenster) f = desk->gui()->create_window_ex(EX_STIL, u"Bank", u"", 0, 0, 0, 1, 1, 0, 1).value;
  }
};

void BM_StueckeAtemBild(benchmark::State& state) {
  Buehne b;
  GlowRand rand;
  rand.neu(W, H, KANTE, 8);
  int i = 0;
  for (auto _ : state) {
    rand.malen((i++ % (ATEM_STUFEN + 1)) / double(ATEM_STUFEN), {0.1, 0.3, 1.0});
    benchmark::DoNotOptimize(rand.zeigen(user32(), b.fenster, 0, 0, 255));
  }
}
BENCHMARK(BM_StueckeAtemBild)->Unit(benchmark::kMillisecond);

void BM_GanzesBildOhneSpeicher(benchmark::State& state) {
  Buehne b;
  GlowBild ganz;
  ganz.neu(W, H, KANTE, 8);
  int i = 0;
  for (auto _ : state) {
    // A colour not seen before: the ring is coloured from its distances.
    ganz.malen((i % (ATEM_STUFEN + 1)) / double(ATEM_STUFEN), {0.1, 0.3, (i % 1000) / 1000.0});
    ++i;
    benchmark::DoNotOptimize(ganz.zeigen(user32(), b.fenster[0], 0, 0, 255));
  }
}
BENCHMARK(BM_GanzesBildOhneSpeicher)->Unit(benchmark::kMillisecond);

}  // namespace
