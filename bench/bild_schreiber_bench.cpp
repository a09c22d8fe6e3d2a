// The screen recorder's costs per frame at 1920 × 1080: libx264 encoding
// one frame through the video writer (software, memory road, the preset the
// writer uses), to be read against the 66.7 ms a frame may take at 15 fps;
// and the memory road's pass (the held picture copied into the writer's
// buffer with the pointer painted in) against a plain copy of the same
// 8.3 MB, in the same run.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "sessions/screen/bild_aufnahme/zeiger_malen.h"
#include "sessions/screen/bild_aufnahme_daza/faden.h"
#include "sessions/screen/bild_aufnahme_daza/schreiber.h"

namespace {

using namespace quorvel;

constexpr int B = 1920, H = 1080, FPS = 15;

void BM_Libx264FrameAt1080p(benchmark::State& state) {
  std::string muster = (std::filesystem::temp_directory_path() / "quorvel-bildbench-XXXXXX").string();
  if (!mkdtemp(muster.data())) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::filesystem::path ordner = muster;
  const auto marke = bild_aufnahme_daza::beginne();
  bild_aufnahme_daza::SchreiberWahl wahl;
  wahl.hardware = false;
  auto s = bild_aufnahme_daza::oeffne_schreiber(ordner / "bench.mp4", B, H, FPS, wahl);
  std::int64_t zeit = 0;
  int n = 0;
  for (auto _ : state) {
    // A moving band, so every frame carries new content for the encoder.
    const int band = (n++ * 16) % H;
    s.schreibe(zeit, 666'666, [band](std::uint8_t* p, int schritt) {
      for (int y = 0; y < H; ++y) std::memset(p + y * schritt, (y >= band && y < band + 64) ? 230 : 40, B * 4);
    });
    zeit += 666'666;
  }
  s.schliesse();
  s.frei();
  bild_aufnahme_daza::beende(marke);
  std::filesystem::remove_all(ordner);
  state.counters["anteil_am_takt"] =
      benchmark::Counter(static_cast<double>(state.iterations()) / FPS,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Libx264FrameAt1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemoryRoadPass(benchmark::State& state) {
  std::vector<std::uint8_t> gehalten(static_cast<std::size_t>(B) * H * 4, 0x5A), puffer(gehalten.size());
  bild_aufnahme_daza::ZeigerFormDaten form{bild_aufnahme_daza::ZEIGER_FARBE, 32, 32, 128,
                                           std::vector<std::uint8_t>(32 * 32 * 4, 0x80)};
  const auto zeiger = bild_aufnahme::zeiger_bild(form);
  for (auto _ : state) {
    std::memcpy(puffer.data(), gehalten.data(), gehalten.size());
    bild_aufnahme::Flaeche f{puffer.data(), B, H, B * 4};
    bild_aufnahme::zeichne_zeiger(f, *zeiger, 900, 500);
    benchmark::DoNotOptimize(puffer.data());
  }
}
BENCHMARK(BM_MemoryRoadPass)->Unit(benchmark::kMillisecond);

void BM_PlainCopyOfTheFrame(benchmark::State& state) {
  std::vector<std::uint8_t> quelle(static_cast<std::size_t>(B) * H * 4, 0x5A), ziel(quelle.size());
  for (auto _ : state) {
    std::memcpy(ziel.data(), quelle.data(), quelle.size());
    benchmark::DoNotOptimize(ziel.data());
  }
}
BENCHMARK(BM_PlainCopyOfTheFrame)->Unit(benchmark::kMillisecond);

}  // namespace
