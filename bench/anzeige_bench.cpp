// The overview page's activity grid after every statistics change: one read
// of `aktivitaet` while a ten-year day map has not changed (the remembered
// series answers after a fingerprint of the window), against one query of
// the statistics for the same 371-day window, in the same run.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "daten_ordner.h"
#include "app/fenster/hauptbruecke.h"
#include "core/config.h"
#include "records/stats.h"

namespace {

using Json = nlohmann::ordered_json;
using quorvel::fenster::Hauptbruecke;

const quorvel::bench::DatenOrdner ORDNER("anzeige-bench");

QApplication& app() {
  static int argc = 1;
  static char name[] = "anzeige_bench";
  static char* argv[] = {name, nullptr};
  static QApplication instanz(argc, argv);
  return instanz;
}

std::string tag(std::time_t t) {
  std::tm teile{};
  localtime_r(&t, &teile);
  char name[16];
  std::strftime(name, sizeof name, "%Y-%m-%d", &teile);
  return name;
}

// Ten years of days up to today, each with words, dictations and seconds.
struct ZehnJahre {
  ZehnJahre() {
    app();
    const std::time_t heute = std::time(nullptr);
    Json tage = Json::object();
    for (int i = 0; i < 3653; ++i)
      tage[tag(heute - static_cast<std::time_t>(i) * 86400)] = Json{{"w", 100 + i % 50}, {"d", 3}, {"s", 20.5}};
    von = tag(heute - static_cast<std::time_t>(Hauptbruecke::_AKTIVITAET_TAGE_ZURUECK) * 86400);
    bis = tag(heute);
    stats = std::make_shared<quorvel::stats::Stats>(ORDNER.wurzel / "stats-bench.json", "bench@example.org");
    stats->set_raw_days(tage);
    quorvel::stats::binden(stats);
    b = std::make_unique<Hauptbruecke>();
    b->set_config(&cfg);
  }
  ~ZehnJahre() {
    b.reset();
    quorvel::stats::_test_zuruecksetzen();
  }
  quorvel::config::Config cfg;
  std::shared_ptr<quorvel::stats::Stats> stats;
  std::unique_ptr<Hauptbruecke> b;
  std::string von, bis;
};

void BM_AktivitaetUnveraendert(benchmark::State& state) {
  ZehnJahre z;
  // The first read remembers the series.
  const QVariantMap erste = z.b->_get_aktivitaet();
  state.counters["tage"] = static_cast<double>(erste.value("tage").toList().size());
  for (auto _ : state) benchmark::DoNotOptimize(z.b->_get_aktivitaet());
}
BENCHMARK(BM_AktivitaetUnveraendert)->Unit(benchmark::kMicrosecond);

void BM_TagesreiheDesFensters(benchmark::State& state) {
  ZehnJahre z;
  for (auto _ : state) benchmark::DoNotOptimize(z.stats->tagesreihe(z.von, z.bis));
}
BENCHMARK(BM_TagesreiheDesFensters)->Unit(benchmark::kMicrosecond);

}  // namespace
