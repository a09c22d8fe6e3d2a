// The format half of the converter: the size search against one plain
// encode of the same picture, an animation's peak memory, the Markdown and
// DOCX readers against reading their bytes, and the table paths. Sizes are
// those the converter meets; QUORVEL_BENCH_KURZ=1 takes a tenth of them.

#include "core/file_ops.h"
#include "files/konverter/bild/lesen.h"
#include "files/konverter/bild/schreiben.h"
#include "files/konverter/bild/umwandeln.h"
#include "files/konverter/bild/zielgroesse.h"
#include "files/konverter/dokumente/dokumente.h"
#include "files/konverter/dokumente/xml.h"
#include "files/konverter/tabellen/tabellen.h"
#include "im_kind_messen.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace quorvel::konverter;

bool kurz() { return std::getenv("QUORVEL_BENCH_KURZ") != nullptr; }
int teil(int n) { return kurz() ? n / 10 : n; }

fs::path ordner() {
  // Never destroyed: the handler that removes the folder runs after static
  // destructors would.
  static const fs::path* p = [] {
    std::string m = (fs::temp_directory_path() / "quorvel-formate-XXXXXX").string();
    if (!::mkdtemp(m.data())) std::abort();
    // The inputs run to hundreds of megabytes: they go with the run.
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(ordner(), ec);
    });
    return new fs::path(m);
  }();
  return *p;
}

using quorvel::bench::spitze_mib;

const bild::Raster& foto() {
  static const bild::Raster r = [] {
    bild::Raster b(bild::Modus::RGB, teil(6000), teil(4000));
    std::uint32_t x = 1;
    for (int y = 0; y < b.hoehe; ++y) {
      for (int k = 0; k < b.breite; ++k) {
        std::uint8_t* p = b.px(k, y);
        x = x * 1664525u + 1013904223u;
        p[0] = static_cast<std::uint8_t>(k * 255 / b.breite + (x >> 29));
        p[1] = static_cast<std::uint8_t>(y * 255 / b.hoehe);
        p[2] = static_cast<std::uint8_t>((k + y) & 0xff);
      }
    }
    return b;
  }();
  return r;
}

void BM_Zielgroesse(benchmark::State& state, const char* fmt) {
  std::size_t n = 0;
  for (auto _ : state) {
    const auto r = bild::detail::auf_zielgroesse(foto(), fmt, ziele::Qualitaet::AUSGEWOGEN,
                                                 static_cast<std::int64_t>(teil(2000000)), {}, {}, {}, fehler::Abbruch());
    n = r.daten.size();
  }
  state.counters["bytes"] = static_cast<double>(n);
}
void BM_EinmalKodieren(benchmark::State& state, const char* fmt) {
  for (auto _ : state) benchmark::DoNotOptimize(bild::detail::kodieren(foto(), fmt, std::nullopt, ziele::Qualitaet::AUSGEWOGEN, {}, {}));
}
BENCHMARK_CAPTURE(BM_Zielgroesse, jpg, "jpg")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_EinmalKodieren, jpg, "jpg")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Zielgroesse, webp, "webp")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_EinmalKodieren, webp, "webp")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Zielgroesse, png, "png")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_EinmalKodieren, png, "png")->Unit(benchmark::kMillisecond)->Iterations(1);

// Frames go to the encoder as they are decoded: the peak stays near a few
// frames whatever the count.
void BM_AnimationSpitze(benchmark::State& state) {
  const fs::path quelle = ordner() / "anim.gif";
  const int bilder = static_cast<int>(state.range(0));
  {
    auto w = bild::gif_animation(quelle, 0);
    bild::Raster r(bild::Modus::RGBA, 640, 360);
    for (int i = 0; i < bilder; ++i) {
      for (std::size_t k = 0; k < r.daten.size(); k += 4) r.daten[k] = static_cast<std::uint8_t>(i), r.daten[k + 3] = 255;
      w->bild(r, 40);
    }
    w->ende();
  }
  for (auto _ : state) {
    state.counters["peak_MiB"] = spitze_mib([&] {
      bild::detail::animiert(quelle, bilder, "webp", ziele::Qualitaet::AUSGEWOGEN, {}, std::nullopt, ordner() / "a.webp",
                             {}, fehler::Abbruch());
    });
  }
}
BENCHMARK(BM_AnimationSpitze)->Arg(30)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(1);

fs::path markdown() {
  const fs::path p = ordner() / "gross.md";
  if (!fs::exists(p)) {
    std::string s;
    const std::size_t ziel = static_cast<std::size_t>(teil(100)) << 20;
    while (s.size() < ziel) s += "# Kapitel\n\nEin *Absatz* mit **fett** und `code` und [Link](https://x.de).\n- Punkt\n\n";
    quorvel::file_ops::append(p, s);
  }
  return p;
}
void BM_LiesMd(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(dokumente::lies_md(markdown()));
}
void BM_NurLesen(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(dokumente::text_lesen(markdown()));
}
BENCHMARK(BM_LiesMd)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_NurLesen)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LiesDocxSpitze(benchmark::State& state) {
  const fs::path p = ordner() / "gross.docx";
  std::vector<dokumente::Block> b;
  for (int i = 0; i < teil(200000); ++i) b.push_back(dokumente::_p("Ein Absatz mit etwas Text, Nummer " + std::to_string(i)));
  dokumente::schreibe_docx(b, p);
  for (auto _ : state) state.counters["peak_MiB"] = spitze_mib([&] { benchmark::DoNotOptimize(dokumente::lies_docx(p)); });
}
BENCHMARK(BM_LiesDocxSpitze)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CsvNachXlsx(benchmark::State& state) {
  const fs::path p = ordner() / "gross.csv";
  if (!fs::exists(p)) {
    std::string s;
    const std::size_t ziel = static_cast<std::size_t>(teil(100)) * 1000000;
    for (int i = 0; s.size() < ziel; ++i) s += "Zeile " + std::to_string(i) + ";1,5;2026-11-20;Text mit \"Zitat\"\r\n";
    quorvel::file_ops::append(p, s);
  }
  for (auto _ : state) tabellen::umwandeln("csv", "xlsx", p, ordner() / "gross.xlsx");
}
BENCHMARK(BM_CsvNachXlsx)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LiesXlsx(benchmark::State& state) {
  const fs::path p = ordner() / "breit.xlsx";
  tabellen::Zeilen z(static_cast<std::size_t>(teil(100000)), std::vector<std::string>(20, "12.5"));
  tabellen::schreibe_xlsx(z, p);
  for (auto _ : state) state.counters["peak_MiB"] = spitze_mib([&] { benchmark::DoNotOptimize(tabellen::lies_xlsx(p)); });
}
BENCHMARK(BM_LiesXlsx)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
