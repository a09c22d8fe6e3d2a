// The transcript view's reading: the sentence list of a recording of 20 000
// sentences beside parsing its result file alone, and the search without
// an index over 500 recordings beside reading their result files, in the
// same run, so the cost of shaping and matching stands beside the disk's.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/json_text.h"
#include "sessions/sitzung_abschrift/abschrift.h"

namespace {

namespace fs = std::filesystem;
using namespace quorvel;
using Json = sitzung_abschrift::Json;

Json saetze(int n, int versatz) {
  Json s = Json::array();
  for (int i = 0; i < n; ++i)
    s.push_back({{"text", "Satz " + std::to_string(i + versatz) + " über die Autobahn und das Wetter heute"},
                 {"start_s", i * 2.5},
                 {"ende_s", i * 2.5 + 2.0},
                 {"spur", i % 2 ? "mikro" : "desktop"},
                 {"sprecher", "S" + std::to_string(1 + i % 3)}});
  return s;
}

struct Basis {
  fs::path pfad = fs::temp_directory_path() / ("quorvel-abschrift-bench-" + std::to_string(::getpid()));
  fs::path gross;
  Basis() {
    for (int i = 0; i < 500; ++i) {
      const fs::path o = pfad / ("s" + std::to_string(1000 + i));
      fs::create_directories(o / sitzung_abschrift::ERK_ORDNER);
      std::ofstream(o / sitzung_abschrift::META) << R"({"zustand": "aufgenommen", "titel": "Runde"})";
      std::ofstream(o / sitzung_abschrift::ERK_ORDNER / sitzung_abschrift::ERK_ERGEBNIS)
          << Json{{"saetze", saetze(40, i)}}.dump();
    }
    gross = pfad / "gross.json";
    std::ofstream(gross) << Json{{"saetze", saetze(20000, 0)}}.dump();
  }
  ~Basis() {
    std::error_code ec;
    fs::remove_all(pfad, ec);
  }
};

Basis& basis() {
  static Basis b;
  return b;
}

std::string lies(const fs::path& p) {
  std::ifstream ein(p, std::ios::binary);
  std::ostringstream s;
  s << ein.rdbuf();
  return s.str();
}

void saetze_20000(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(sitzung_abschrift::saetze_aus(sitzung_abschrift::_lies(basis().gross)));
}

void nur_parsen_20000(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(json_text::parse(lies(basis().gross)));
}

void ersatz_suche_500(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(sitzung_abschrift::ersatz_finde(basis().pfad, std::nullopt, "wetter gestern", 50));
}

void nur_lesen_500(benchmark::State& state) {
  for (auto _ : state)
    for (const auto& e : fs::directory_iterator(basis().pfad))
      if (e.is_directory())
        benchmark::DoNotOptimize(
            json_text::parse(lies(e.path() / sitzung_abschrift::ERK_ORDNER / sitzung_abschrift::ERK_ERGEBNIS)));
}

BENCHMARK(saetze_20000)->Unit(benchmark::kMillisecond);
BENCHMARK(nur_parsen_20000)->Unit(benchmark::kMillisecond);
BENCHMARK(ersatz_suche_500)->Unit(benchmark::kMillisecond);
BENCHMARK(nur_lesen_500)->Unit(benchmark::kMillisecond);

}  // namespace
