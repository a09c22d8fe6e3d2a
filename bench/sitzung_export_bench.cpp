// Each transcript export format for 10 000 sentences against the plain text
// export of the same transcript, in the same run: the writers' own cost
// (wrapping, escaping, the Word package, the PDF layout) beside the least a
// file of the same words takes. The PDF writer needs a GUI application in
// the process, so this bench has its own main.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QGuiApplication>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "sessions/sitzung_export/pdf/pdf.h"
#include "sessions/sitzung_export/text.h"
#include "sessions/sitzung_export/untertitel.h"
#include "sessions/sitzung_export/word.h"

namespace {

namespace fs = std::filesystem;
using namespace quorvel;
using Json = nlohmann::ordered_json;

const Json& saetze() {
  static const Json s = [] {
    Json a = Json::array();
    const char* spuren[] = {"mikro", "desktop", "S1", "S2"};
    for (int i = 0; i < 10000; ++i) {
      a.push_back({{"spur", spuren[i % 4]},
                   {"start_s", i * 3.0},
                   {"ende_s", i * 3.0 + 2.5},
                   {"text", "Satz " + std::to_string(i) +
                                ": Wir besprechen den Plan für die nächste Woche & die <Termine> mit allen Beteiligten."}});
    }
    return a;
  }();
  return s;
}

std::tm beginn() {
  std::tm t{};
  t.tm_year = 126;
  t.tm_mon = 0;
  t.tm_mday = 2;
  t.tm_hour = 10;
  return t;
}

struct Ordner {
  fs::path pfad = fs::temp_directory_path() / ("quorvel-export-bench-" + std::to_string(::getpid()));
  Ordner() { fs::create_directories(pfad); }
  ~Ordner() {
    std::error_code ec;
    fs::remove_all(pfad, ec);
  }
};

Ordner& ordner() {
  static Ordner o;
  return o;
}

template <auto Schreiber>
void BM_Export(benchmark::State& state) {
  const std::tm b = beginn();
  for (auto _ : state) {
    const fs::path p = Schreiber(ordner().pfad, "Wochenplanung", b, 30000.0, saetze(), {});
    state.PauseTiming();
    state.counters["bytes"] = static_cast<double>(fs::file_size(p));
    fs::remove(p);
    state.ResumeTiming();
  }
}

BENCHMARK_TEMPLATE(BM_Export, sitzung_export::schreibe_text)->Name("txt")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Export, sitzung_export::schreibe_markdown)->Name("md")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Export, sitzung_export::schreibe_untertitel)->Name("srt")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Export, sitzung_export::schreibe_vtt)->Name("vtt")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Export, sitzung_export::schreibe_word)->Name("docx")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Export, sitzung_export::schreibe_pdf)->Name("pdf")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
