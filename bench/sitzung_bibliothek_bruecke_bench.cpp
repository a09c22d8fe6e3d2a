// The library bridge's card list `eintraege` of 2000 recordings: a full
// rescan through the bridge up to its final list, and the list read alone
// as QML reads it on every change, beside parsing the same 2000 headers in
// the same run, so the bridge's cost stands beside the files'.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "aufnahmen_anlegen.h"
#include "sessions/qt/sitzung_bibliothek_steuerung.h"
#include "sessions/sitzung_bibliothek/bibliothek.h"

namespace {

namespace fs = std::filesystem;
using namespace quorvel;
using ui_qml::sitzung_bibliothek_steuerung::SitzungBibliothek;

constexpr int KARTEN = 2000;

QGuiApplication& app() {
  static int argc = 1;
  static char name[] = "sitzung_bibliothek_bruecke_bench";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* a = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return new QGuiApplication(argc, argv);
  }();
  return *a;
}

struct Bibliothek {
  fs::path wurzel = fs::temp_directory_path() / ("quorvel-bibliothek-bruecke-bench-" + std::to_string(::getpid()));
  fs::path basis = wurzel / "sitzungen";
  Bibliothek() { bench::aufnahmen_anlegen(basis, KARTEN, true); }
  ~Bibliothek() {
    std::error_code ec;
    fs::remove_all(wurzel, ec);
  }
};

Bibliothek& bibliothek() {
  static Bibliothek b;
  return b;
}

// The bridge with the pictures and waveforms held back, so only the list
// is measured.
std::unique_ptr<SitzungBibliothek> bruecke() {
  app();
  ui_qml::sitzung_bibliothek_steuerung::Optionen o;
  o.basis = bibliothek().basis;
  o.owner = [] { return std::optional<std::string>("local"); };
  o.cache_ordner = bibliothek().wurzel / "cache";
  o.bremse = [] { return true; };
  return std::make_unique<SitzungBibliothek>(nullptr, std::move(o));
}

void bis_geladen(SitzungBibliothek& b) {
  QEventLoop schleife;
  QObject::connect(&b, &SitzungBibliothek::ladenGeaendert, &schleife, [&] {
    if (!b.property("laedt").toBool()) schleife.quit();
  });
  QTimer::singleShot(120000, &schleife, &QEventLoop::quit);
  if (b.property("laedt").toBool()) schleife.exec();
}

void rescan_2000(benchmark::State& state) {
  auto b = bruecke();
  for (auto _ : state) {
    b->aktualisieren();
    bis_geladen(*b);
    const QVariantList karten = b->property("eintraege").toList();
    if (karten.size() != KARTEN) state.SkipWithError("not every card listed");
    benchmark::DoNotOptimize(karten);
  }
}

void eintraege_lesen_2000(benchmark::State& state) {
  auto b = bruecke();
  b->aktualisieren();
  bis_geladen(*b);
  for (auto _ : state) {
    const QVariantList karten = b->property("eintraege").toList();
    if (karten.size() != KARTEN) state.SkipWithError("not every card listed");
    benchmark::DoNotOptimize(karten);
  }
}

void nur_parsen_2000(benchmark::State& state) {
  const auto& b = bibliothek();
  for (auto _ : state) {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(b.basis)) {
      std::ifstream ein(e.path() / sitzung_bibliothek::META, std::ios::binary);
      std::ostringstream s;
      s << ein.rdbuf();
      n += nlohmann::ordered_json::parse(s.str()).size();
    }
    benchmark::DoNotOptimize(n);
  }
}

BENCHMARK(rescan_2000)->Unit(benchmark::kMillisecond);
BENCHMARK(eintraege_lesen_2000)->Unit(benchmark::kMillisecond);
BENCHMARK(nur_parsen_2000)->Unit(benchmark::kMillisecond);

}  // namespace
