// A 2560x1440 screenshot made safe for a feedback report, against decoding
// the same PNG alone: time per image, and the peak memory of a process that
// does one of each (measured in a child of its own, so one run does not
// count against the other).
#include <benchmark/benchmark.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "im_kind_messen.h"
#include "watch/bild_sicher.h"

namespace {

// Something like a screen: flat areas, a gradient and some fine text-like
// detail, so the encoder has real work.
std::string bildschirm() {
  png_image bild{};
  bild.version = PNG_IMAGE_VERSION;
  bild.width = 2560;
  bild.height = 1440;
  bild.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> px(static_cast<std::size_t>(bild.width) * bild.height * 3);
  for (std::uint32_t y = 0; y < bild.height; ++y) {
    for (std::uint32_t x = 0; x < bild.width; ++x) {
      std::uint8_t* p = &px[(static_cast<std::size_t>(y) * bild.width + x) * 3];
      const bool text = (y % 24 < 12) && ((x * 7 + y * 3) % 11 < 4) && x > 300;
      p[0] = text ? 20 : static_cast<std::uint8_t>(x < 300 ? 40 : 240 - y / 12);
      p[1] = text ? 20 : static_cast<std::uint8_t>(x < 300 ? 44 : 242 - x / 20);
      p[2] = text ? 20 : static_cast<std::uint8_t>(x < 300 ? 52 : 245);
    }
  }
  png_alloc_size_t n = 0;
  png_image_write_to_memory(&bild, nullptr, &n, 0, px.data(), 0, nullptr);
  std::string out(n, '\0');
  png_image_write_to_memory(&bild, out.data(), &n, 0, px.data(), 0, nullptr);
  out.resize(n);
  return out;
}

const std::string& eingabe() {
  static const std::string b = bildschirm();
  return b;
}

void nur_dekodieren() {
  png_image bild{};
  bild.version = PNG_IMAGE_VERSION;
  png_image_begin_read_from_memory(&bild, eingabe().data(), eingabe().size());
  bild.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> px(PNG_IMAGE_SIZE(bild));
  png_image_finish_read(&bild, nullptr, px.data(), 0, nullptr);
  benchmark::DoNotOptimize(px.data());
}

void aufbereiten() { benchmark::DoNotOptimize(quorvel::bild_sicher::bereite_auf(eingabe())); }

// The peak resident size, in MiB, of a child that does `was` once, over the
// child's size before it.
double spitze_mib(const std::function<void()>& was) {
  (void)eingabe();
  return quorvel::bench::spitze_mib(was);
}

void BM_BereiteAuf(benchmark::State& state) {
  std::size_t groesse = 0;
  for (auto _ : state) groesse = quorvel::bild_sicher::bereite_auf(eingabe()).size();
  state.counters["webp_KiB"] = static_cast<double>(groesse) / 1024.0;
  state.counters["png_KiB"] = static_cast<double>(eingabe().size()) / 1024.0;
  state.counters["peak_MiB"] = spitze_mib(aufbereiten);
}
BENCHMARK(BM_BereiteAuf)->Unit(benchmark::kMillisecond);

void BM_NurPngDekodieren(benchmark::State& state) {
  for (auto _ : state) nur_dekodieren();
  state.counters["peak_MiB"] = spitze_mib(nur_dekodieren);
}
BENCHMARK(BM_NurPngDekodieren)->Unit(benchmark::kMillisecond);

}  // namespace
