#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/atomic_file.h"
#include "ui/startseite/anordnung/anordnung.h"
#include "ui/startseite/qt/startseite_bruecke.h"
#include "ui/startseite/raster/raster.h"

namespace {

using namespace quorvel::startseite;
using Json = nlohmann::ordered_json;

std::filesystem::path frischer_ordner() {
  std::string vorlage = (std::filesystem::temp_directory_path() / "quorvel-bench-XXXXXX").string();
  return ::mkdtemp(vorlage.data());
}

// Median and 99th percentile of the measured times, in microseconds.
void perzentile(benchmark::State& state, std::vector<double>& zeiten) {
  std::sort(zeiten.begin(), zeiten.end());
  if (zeiten.empty()) return;
  state.counters["p50_us"] = zeiten[zeiten.size() / 2];
  state.counters["p99_us"] = zeiten[std::min(zeiten.size() - 1, zeiten.size() * 99 / 100)];
}

template <class F>
double mikrosekunden(F&& f) {
  const auto anfang = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - anfang).count();
}

// The worst grid normalisation: 64 rows, all fourteen blocks, and a sphere
// filling the grid, so the second pass runs. "Bildanteil" is its share of a
// 16 ms frame, since it runs on every read and store of a grid.
void BM_NormalisierenSchlimmsterFall(benchmark::State& state) {
  Json liste = raster::standard_raster("mittel", 64);
  liste[0]["w"] = 24;
  liste[0]["h"] = 64;
  for (Json& e : liste) e["sichtbar"] = true;
  for (auto _ : state) benchmark::DoNotOptimize(raster::normalisieren(liste, "mittel", 64));
  state.counters["Bildanteil"] = benchmark::Counter(static_cast<double>(state.iterations()) * 0.016,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_NormalisierenSchlimmsterFall);

// One accepted edit through the bridge, with its synced save of the whole
// file on the calling thread.
void BM_BrueckeAenderungMitSpeichern(benchmark::State& state) {
  const std::filesystem::path ordner = frischer_ordner();
  StartseiteBruecke bruecke(ordner);
  bruecke.rasterSetzen("mittel", QVariantList());
  std::vector<double> zeiten;
  bool weg = false;
  for (auto _ : state) {
    zeiten.push_back(mikrosekunden([&] {
      benchmark::DoNotOptimize(weg ? bruecke.hinzufuegen("mittel", "handy") : bruecke.entfernen("mittel", "handy"));
    }));
    weg = !weg;
  }
  perzentile(state, zeiten);
  std::filesystem::remove_all(ordner);
}
BENCHMARK(BM_BrueckeAenderungMitSpeichern)->Iterations(300)->UseRealTime();

// A bare atomic replacement of the same bytes, for comparison.
void BM_BlosseErsetzungDerselbenBytes(benchmark::State& state) {
  const std::filesystem::path ordner = frischer_ordner();
  Json daten = raster::setzen(anordnung::standard(), "mittel", Json::array());
  daten = anordnung::setzen(daten, "mittel", anordnung::entfernen(anordnung::standard_liste(), "handy"));
  const std::string text = anordnung::text_fuer(daten);
  std::vector<double> zeiten;
  for (auto _ : state) {
    zeiten.push_back(mikrosekunden(
        [&] { benchmark::DoNotOptimize(quorvel::atomic_file::replace(ordner / "startseite.json", text)); }));
  }
  perzentile(state, zeiten);
  std::filesystem::remove_all(ordner);
}
BENCHMARK(BM_BlosseErsetzungDerselbenBytes)->Iterations(300)->UseRealTime();

}  // namespace
