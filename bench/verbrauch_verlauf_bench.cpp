#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "daten_ordner.h"
#include "notes/verbrauch/verbrauch.h"
#include "notes/verbrauch/verlauf.h"
#include "notes/verbrauch/verlauf_datei.h"

// The voice notes' usage history as the meter saves it, on a full store
// (two days of minute buckets, a year of hour buckets): the lock is held
// only for the copy, the text is made from the copy afterwards. Timed in
// turn in the same run against formatting a plain copy of the same data
// with no lock at all.
//   ratio:      save text (copy under the lock plus formatting) over direct formatting
//   lock_ratio: time the lock is held over direct formatting
//   lock_us:    mean time the lock is held per save, in microseconds
namespace {

using namespace quorvel::sprachnotizen::verbrauch;
using Uhr = std::chrono::steady_clock;

quorvel::bench::DatenOrdner ordner("verbrauch-verlauf");

constexpr std::int64_t JETZT = 1'767'225'600;  // a whole hour

std::string eimer(std::int64_t k, int i) {
  const std::string v = std::to_string(1e9 + i * 1000.0);
  const std::string p = std::to_string(i % 97);
  return "[" + std::to_string(k) + ",60,[" + v + "," + v + "," + p + ",0.0," + v + "],[" + v + "," + v + "," + p +
         ",null," + v + "],6,[" + v + "," + v + "," + p + ",0.0," + v + "]]";
}

std::string voller_text() {
  std::string minuten, stunden;
  for (int i = 0; i < 2881; ++i) minuten += (i ? "," : "") + eimer(JETZT - 172800 + i * 60, i);
  for (int i = 0; i < 8761; ++i) stunden += (i ? "," : "") + eimer(JETZT - 31536000 + i * 3600, i);
  return "{\"version\":1,\"minuten\":[" + minuten + "],\"stunden\":[" + stunden + "]}";
}

double sekunden(Uhr::time_point a, Uhr::time_point b) { return std::chrono::duration<double>(b - a).count(); }

void BM_AlsJson(benchmark::State& state) {
  const std::string text = voller_text();
  const std::filesystem::path daten = ordner.wurzel / "Sprachnotizen";
  std::filesystem::create_directories(daten);
  if (verlauf_schreiben(daten, text)) {
    state.SkipWithError("history file not written");
    return;
  }
  // Loads the history in the constructor; no thread runs without a report.
  Verbrauch meter(daten);
  Verlauf direkt;
  direkt.laden(text);
  if (meter.mit_verlauf([](const Verlauf& v) { return v.stunden().size(); }) != direkt.stunden().size()) {
    state.SkipWithError("history not loaded");
    return;
  }
  double sperre_s = 0.0, formatieren_s = 0.0, direkt_s = 0.0;
  std::int64_t n = 0;
  for (auto _ : state) {
    const auto a = Uhr::now();
    const Verlauf kopie = meter.mit_verlauf([](const Verlauf& v) { return Verlauf(v); });
    const auto b = Uhr::now();
    benchmark::DoNotOptimize(kopie.als_json());
    const auto c = Uhr::now();
    benchmark::DoNotOptimize(direkt.als_json());
    const auto d = Uhr::now();
    sperre_s += sekunden(a, b);
    formatieren_s += sekunden(b, c);
    direkt_s += sekunden(c, d);
    ++n;
    state.SetIterationTime(sekunden(a, c));
  }
  if (direkt_s > 0) {
    state.counters["ratio"] = (sperre_s + formatieren_s) / direkt_s;
    state.counters["lock_ratio"] = sperre_s / direkt_s;
  }
  if (n > 0) state.counters["lock_us"] = sperre_s / static_cast<double>(n) * 1e6;
  state.counters["bytes"] = static_cast<double>(direkt.als_json().size());
}
BENCHMARK(BM_AlsJson)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
