// The preview's grab on the X11 road: one monitor of 2560 × 1440 grabbed,
// reduced to 1280 × 720 and the own windows covered, against a plain copy
// of the same number of bytes in the same run; and the duplication source's
// read-back of a frame of that size. Needs an X server of that
// size: DISPLAY names it (Xvfb -screen 0 2560x1440x24 will do).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/dxgi.h"
#include "platform/x11/x11_bildschirm.h"
#include "sessions/screen/bild_aufnahme_daza/quelle.h"
#include "sessions/screen/bildschirm_vorschau/abdecken.h"

namespace {

using namespace quorvel;

constexpr int BREITE = 2560, HOEHE = 1440, ZIEL_B = 1280, ZIEL_H = 720;

void BM_GrabScaleAndCover(benchmark::State& state) {
  const char* display = std::getenv("DISPLAY");
  auto zugang = platform::x11::Bildschirmzugang::open(display ? display : "");
  if (!zugang) {
    state.SkipWithError("no X display: set DISPLAY (an Xvfb of 2560x1440 will do)");
    return;
  }
  std::vector<std::uint8_t> bild(static_cast<std::size_t>(ZIEL_B) * ZIEL_H * 4);
  const std::vector<bildschirm_vorschau::Rechteck> eigene = {{100, 100, 900, 700}, {1800, 900, 2400, 1400}};
  const bildschirm_vorschau::Schirm schirm{0, 0, BREITE, HOEHE};
  const bildschirm_vorschau::Ziel ziel{ZIEL_B, ZIEL_H};
  for (auto _ : state) {
    if (!zugang->hole(0, 0, BREITE, HOEHE, ZIEL_B, ZIEL_H, bild)) {
      state.SkipWithError("the server's screen is smaller than 2560x1440");
      return;
    }
    bildschirm_vorschau::abdecken(bild, ZIEL_B, ZIEL_H, bildschirm_vorschau::abdeck_rechtecke(eigene, schirm, ziel),
                                  ziel, 0x0D0807);
    benchmark::DoNotOptimize(bild.data());
  }
  state.counters["schnell"] = zugang->schnell() ? 1 : 0;
}
BENCHMARK(BM_GrabScaleAndCover)->Unit(benchmark::kMillisecond);

// The floor: copying the full-size frame once.
void BM_PlainCopyOfTheFrame(benchmark::State& state) {
  std::vector<std::uint8_t> quelle(static_cast<std::size_t>(BREITE) * HOEHE * 4, 0x5A);
  std::vector<std::uint8_t> ziel(quelle.size());
  for (auto _ : state) {
    std::memcpy(ziel.data(), quelle.data(), quelle.size());
    benchmark::DoNotOptimize(ziel.data());
  }
}
BENCHMARK(BM_PlainCopyOfTheFrame)->Unit(benchmark::kMillisecond);

// The duplication source's read-back of a 2560 × 1440 frame into memory
// (on the simulated graphics stack: staging copy and map included), against
// the plain copy above.
void BM_FillFromTheDuplicationSource(benchmark::State& state) {
  namespace dx = platform::dxgi;
  dx::Simulation sim;
  dx::SimAdapter a;
  a.ausgaenge.push_back({.name = u"B"});
  a.ausgaenge[0].skript.push_back(
      dx::SimBild{.breite = BREITE, .hoehe = HOEHE, .wert = 0x00305070});
  sim.adapter.push_back(a);
  dx::set_simulation(sim);
  {
    auto q = bild_aufnahme_daza::oeffne_quelle("B");
    q->hole();
    std::vector<std::uint8_t> ziel(static_cast<std::size_t>(BREITE) * HOEHE * 4);
    for (auto _ : state) {
      q->fuelle(ziel, static_cast<std::size_t>(BREITE) * 4);
      benchmark::DoNotOptimize(ziel.data());
    }
  }
  dx::set_simulation(std::nullopt);
}
BENCHMARK(BM_FillFromTheDuplicationSource)->Unit(benchmark::kMillisecond);

}  // namespace
