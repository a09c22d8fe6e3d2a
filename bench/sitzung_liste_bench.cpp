// The recording window's list against a plain look at the same folders, and
// how often the device lists reach the audio layer while the window reads
// its choices; the list of 1000 recordings should cost little more than
// stating their files.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "sessions/qt/sitzung.h"
#include "sessions/sitzung/ordner.h"

namespace fs = std::filesystem;
using quorvel::ui_qml::sitzung_steuerung::Ausgang;
using quorvel::ui_qml::sitzung_steuerung::Hinterland;
using quorvel::ui_qml::sitzung_steuerung::Optionen;
using quorvel::ui_qml::sitzung_steuerung::Sitzung;

namespace {

QGuiApplication& app() {
  static int argc = 1;
  static char name[] = "sitzung_liste_bench";
  static char* argv[] = {name, nullptr};
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QGuiApplication a(argc, argv);
  return a;
}

// 1000 saved recordings under a base folder of this run's own, removed at
// the end of the run.
struct Aufraeumen {
  fs::path pfad;
  ~Aufraeumen() {
    std::error_code f;
    if (!pfad.empty()) fs::remove_all(pfad, f);
  }
};

const fs::path& bibliothek() {
  static Aufraeumen weg;
  static const fs::path basis = [] {
    const fs::path b = fs::temp_directory_path() / ("sitzung_liste_bench_" + std::to_string(::getpid()));
    fs::create_directories(b / "ablage");
    for (int i = 0; i < 1000; ++i) {
      char name[33];
      std::snprintf(name, sizeof name, "%032x", i);
      const fs::path datei = b / "ablage" / (std::string(name) + ".wav");
      std::ofstream(datei) << "RIFF";
      fs::create_directories(b / name);
      quorvel::sitzung::schreibe_angaben(b / name, {{"zustand", "aufgenommen"},
                                                    {"datei", datei.string()},
                                                    {"dauer_s", 61.5},
                                                    {"quelle", "beides"},
                                                    {"begonnen", "2026-03-01T10:00:00+01:00"}});
    }
    weg.pfad = b;
    return b;
  }();
  return basis;
}

void ListeLesen(benchmark::State& state) {
  app();
  Optionen o;
  o.basis = bibliothek();
  Sitzung s(Hinterland{}, nullptr, o);
  for (auto _ : state) {
    s.listeLesen();
    benchmark::DoNotOptimize(s.property("sitzungen").toList().size());
  }
}
BENCHMARK(ListeLesen)->Unit(benchmark::kMillisecond);

void PlainStatOfTheSameFolders(benchmark::State& state) {
  const auto& b = bibliothek();
  for (auto _ : state) {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(b)) {
      std::error_code f;
      if (fs::is_regular_file(e.path() / quorvel::sitzung::META, f)) ++n;
    }
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(PlainStatOfTheSameFolders)->Unit(benchmark::kMillisecond);

// Every fan-out of the choices reads all output properties; within the
// period the output list is asked for once (a count, reported, not a time).
void WahlFanOutWith30Outputs(benchmark::State& state) {
  app();
  std::vector<Ausgang> liste;
  for (int i = 0; i < 30; ++i) liste.push_back({"id" + std::to_string(i), "Ausgang " + std::to_string(i), i == 0});
  long fragen = 0;
  double jetzt = 0.0;
  Optionen o;
  o.basis = bibliothek();
  o.ausgaenge_quelle = [&] {
    ++fragen;
    return liste;
  };
  o.uhr_s = [&] { return jetzt; };
  Sitzung s(Hinterland{}, nullptr, o);
  long runden = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(s.property("ausgaenge").toList().size());
    benchmark::DoNotOptimize(s.property("ausgabeName").toString().size());
    benchmark::DoNotOptimize(s.property("ausgabeFest").toBool());
    jetzt += 0.01;  // a fan-out every 10 ms of the virtual clock
    ++runden;
  }
  state.counters["abfragen_je_2s"] = static_cast<double>(fragen) / std::max(1.0, jetzt / 2.0);
  state.counters["runden"] = static_cast<double>(runden);
}
BENCHMARK(WahlFanOutWith30Outputs);

}  // namespace
