#include <benchmark/benchmark.h>

#include "notes/verbrauch/graph.h"
#include "notes/verbrauch/verlauf.h"

#include <cstdint>
#include <string>

// The usage page asks for its graph every second on the interface thread:
// the series of the long periods over full stores (two days of minute
// buckets, a year of hour buckets, a full ring), then the graph built from
// it, against one plain walk over the same hour buckets.
namespace {

using namespace quorvel::sprachnotizen::verbrauch;

constexpr std::int64_t JETZT = 1'767'225'600;  // a whole hour

std::string eimer(std::int64_t k, int i) {
  const std::string v = std::to_string(1e9 + i * 1000.0);
  const std::string p = std::to_string(i % 97);
  return "[" + std::to_string(k) + ",60,[" + v + "," + v + "," + p + ",0.0," + v + "],[" + v + "," + v + "," + p +
         ",null," + v + "],6,[" + v + "," + v + "," + p + ",0.0," + v + "]]";
}

const Verlauf& voll() {
  static const Verlauf verlauf = [] {
    std::string minuten, stunden;
    for (int i = 0; i < 2881; ++i) minuten += (i ? "," : "") + eimer(JETZT - 172800 + i * 60, i);
    for (int i = 0; i < 8761; ++i) stunden += (i ? "," : "") + eimer(JETZT - 31536000 + i * 3600, i);
    Verlauf v;
    v.laden("{\"version\":1,\"minuten\":[" + minuten + "],\"stunden\":[" + stunden + "]}");
    return v;
  }();
  return verlauf;
}

void Reihe_lang(benchmark::State& state) {
  const Verlauf& v = voll();
  const int z = static_cast<int>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(v.reihe(CPU, z, static_cast<double>(JETZT)));
}
BENCHMARK(Reihe_lang)->Arg(MONAT)->Arg(GESAMT);

void Graph_lang(benchmark::State& state) {
  const Verlauf& v = voll();
  const int z = static_cast<int>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(graph(v.reihe(RAM, z, static_cast<double>(JETZT)), RAM, z));
}
BENCHMARK(Graph_lang)->Arg(MONAT)->Arg(GESAMT);

void Grundlinie_Stundensumme(benchmark::State& state) {
  const Verlauf& v = voll();
  for (auto _ : state) {
    double s = 0.0;
    for (const auto& [k, e] : v.stunden()) s += e.s[CPU];
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(Grundlinie_Stundensumme);

}  // namespace
