// Building the notes dashboard's bridge, which the main window does on the
// interface thread while it sets up the QML engine, against the bare work it
// cannot avoid in the same run: a QObject with the same nine timers and two
// worker threads started and ended. What the bridge adds on top (its fields,
// the settings record, the private signals' wiring) shows as the ratio.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTimer>

#include <memory>
#include <thread>

#include "daten_ordner.h"
#include "notes/bruecke/arbeiter.h"
#include "notes/bruecke/sprachnotizen_bruecke.h"

namespace {

using quorvel::sprachnotizen_bruecke::Arbeiter;
using quorvel::sprachnotizen_bruecke::SprachnotizenBruecke;

const quorvel::bench::DatenOrdner ORDNER("notiz_bruecke");

QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "notiz_bruecke_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication a(argc, argv);
  return a;
}

void BM_Bruecke_Bauen(benchmark::State& state) {
  app();
  for (auto _ : state) {
    SprachnotizenBruecke b;
    benchmark::DoNotOptimize(b.zustand());
  }
}
BENCHMARK(BM_Bruecke_Bauen);

void BM_Grundlage_ObjektUhrenArbeiter(benchmark::State& state) {
  app();
  for (auto _ : state) {
    QObject o;
    for (int i = 0; i < 9; ++i) {
      auto* t = new QTimer(&o);
      t->setInterval(40);
      QObject::connect(t, &QTimer::timeout, &o, [] {});
    }
    Arbeiter jobs("sprachnotizen");
    Arbeiter hoeren("sprachnotizen_steuerung");
    benchmark::DoNotOptimize(&o);
  }
}
BENCHMARK(BM_Grundlage_ObjektUhrenArbeiter);

}  // namespace
