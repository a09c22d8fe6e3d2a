// The notes page's hot paths in the bridge, each against the plain work it
// cannot avoid, in the same run:
// - taking a read list of 2,000 notes (sort, new-note check, index.json)
//   against building the same records from the notes without the bridge;
// - the folder picker's listing of a folder with 10,000 entries against one
//   bare directory walk with a type check of each entry;
// - the microphone read the settings page does four times a second against
//   asking the service for the same entries (its time against the 250 ms
//   between two reads is what matters);
// - a full reload of 5,000 notes (read job, records, sort, index.json)
//   against the same steps called directly.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "daten_ordner.h"
#include "notes/bruecke/dienst.h"
#include "notes/bruecke/dienst_seite.h"
#include "notes/bruecke/notiz_satz.h"
#include "notes/bruecke/sprachnotizen_bruecke.h"
#include "notes/sprachnotizen/ablage_export.h"

namespace fs = std::filesystem;

namespace quorvel::sprachnotizen_bruecke {

// The bridge's inner steps this bench drives; the page reaches them through
// the service's notices and timers.
struct RandZugang {
  static void liste_setzen(SprachnotizenBruecke& b, std::vector<nlohmann::ordered_json> l) {
    b._liste_setzen(std::move(l));
  }
  static void geraete_lesen(SprachnotizenBruecke& b) { b._geraete_lesen(); }
  static void neu_laden(SprachnotizenBruecke& b) { b._neu_laden(); }
};

}  // namespace quorvel::sprachnotizen_bruecke

namespace {

namespace sb = quorvel::sprachnotizen_bruecke;
namespace typen = quorvel::sprachnotizen::typen;
using sb::SprachnotizenBruecke;

const quorvel::bench::DatenOrdner ORDNER("notiz_seite");

QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "notiz_seite_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication a(argc, argv);
  return a;
}

std::vector<typen::Notiz> notizen(int n, int runde) {
  std::vector<typen::Notiz> aus;
  aus.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    typen::Notiz z;
    z.id = "2026-12-" + std::to_string(10 + i % 18) + " Notiz " + std::to_string(i) + ".md";
    // Every other round one title differs, so index.json is written each time.
    z.titel = "Notiz " + std::to_string(i) + (i == 0 && runde % 2 ? " neu" : "");
    z.prioritaet = static_cast<typen::Prioritaet>(1 + i % 3);
    z.status = i % 4 == 0 ? typen::Status::ERLEDIGT : typen::Status::OFFEN;
    z.quelle = i % 5 == 0 ? typen::Quelle::GETIPPT : typen::Quelle::SPRACHE;
    z.erstellt = "2026-12-" + std::to_string(10 + i % 18) + "T" + std::to_string(10 + i % 12) + ":15:00+01:00";
    z.text = "Einkaufen, anrufen und den Bericht fertig machen, Punkt " + std::to_string(i) + ".";
    aus.push_back(std::move(z));
  }
  return aus;
}

std::vector<nlohmann::ordered_json> saetze(const std::vector<typen::Notiz>& n) {
  std::vector<nlohmann::ordered_json> aus;
  aus.reserve(n.size());
  for (const auto& z : n) aus.push_back(sb::notiz_als_dict(z));
  return aus;
}

std::vector<quorvel::sprachnotizen::ablage::IndexNotiz> index_aus(const std::vector<nlohmann::ordered_json>& l) {
  std::vector<quorvel::sprachnotizen::ablage::IndexNotiz> aus;
  aus.reserve(l.size());
  for (const auto& r : l) {
    quorvel::sprachnotizen::ablage::IndexNotiz n;
    n.id = r.value("id", "");
    n.titel = r.value("titel", "");
    n.prio = r.value("prio", 2LL);
    n.erledigt = r.value("erledigt", false);
    n.erstellt = r.value("erstellt", "");
    n.quelle = r.value("quelle", "");
    n.text = r.value("text", "");
    aus.push_back(std::move(n));
  }
  return aus;
}

// The service as the bench needs it: a fixed note list and four microphones.
class Dienst final : public sb::NotizDienst, public sb::GeraeteAuskunft {
 public:
  explicit Dienst(fs::path ordner) : ordner_(std::move(ordner)) {}
  fs::path ordner() const override { return ordner_; }
  std::string zustand() const override { return "aus"; }
  double pegel() const override { return 0.0; }
  std::vector<typen::Notiz> notizen() override { return liste[runde++ % 2]; }
  std::optional<typen::NotizId> text_aufnehmen(const std::string&, typen::Quelle) override { return std::nullopt; }
  void prioritaet_setzen(const typen::NotizId&, long long) override {}
  void erledigt_setzen(const typen::NotizId&, bool) override {}
  typen::NotizId umbenennen(const typen::NotizId& id, const std::string&) override { return id; }
  void text_setzen(const typen::NotizId&, const std::string&) override {}
  typen::NotizId loeschen(const typen::NotizId& id) override { return id; }
  typen::NotizId wiederherstellen(const typen::NotizId& id) override { return id; }
  void zuhoeren(bool) override {}
  void jetzt_aufnehmen() override {}
  void aufnahme_beenden() override {}
  void schliessen() override {}

  std::vector<sb::MikrofonEintrag> mikrofone() override {
    std::vector<sb::MikrofonEintrag> aus;
    for (int i = 0; i < 4; ++i) {
      // The level moves, so every read finds something new to announce.
      aus.push_back({"Mikrofon " + std::to_string(i), i == 3, i == 0 ? "fuehrend" : "bereit",
                     (runde++ % 10) / 10.0, i == 0, "", {}, {}});
    }
    return aus;
  }
  std::vector<std::string> ausgabegeraete() override { return {"Lautsprecher"}; }

  std::vector<typen::Notiz> liste[2];
  std::size_t runde = 0;

 private:
  fs::path ordner_;
};

struct Aufbau {
  explicit Aufbau(const std::string& name, int n) : ordner(ORDNER.wurzel / name) {
    app();
    fs::create_directories(ordner);
    dienst = std::make_shared<Dienst>(ordner);
    dienst->liste[0] = notizen(n, 0);
    dienst->liste[1] = notizen(n, 1);
    SprachnotizenBruecke::Optionen o;
    o.synchron = true;
    o.ordner = ordner;
    o.daten = ORDNER.wurzel / (name + "-daten");
    auto d = dienst;
    o.fabrik = [d](const auto&, sb::Rueckrufe) { return std::shared_ptr<sb::NotizDienst>(d); };
    bruecke = std::make_unique<SprachnotizenBruecke>(nullptr, o);
    bruecke->aktivieren();
  }
  fs::path ordner;
  std::shared_ptr<Dienst> dienst;
  std::unique_ptr<SprachnotizenBruecke> bruecke;
};

void BM_ListeSetzen_2000(benchmark::State& state) {
  Aufbau a("liste", 0);
  const std::vector<nlohmann::ordered_json> listen[2] = {saetze(notizen(2000, 0)), saetze(notizen(2000, 1))};
  int i = 0;
  for (auto _ : state) {
    auto l = listen[i++ % 2];
    sb::RandZugang::liste_setzen(*a.bruecke, std::move(l));
  }
}
BENCHMARK(BM_ListeSetzen_2000)->Unit(benchmark::kMillisecond);

void BM_Grundlage_Saetze_2000(benchmark::State& state) {
  const std::vector<typen::Notiz> n = notizen(2000, 0);
  for (auto _ : state) benchmark::DoNotOptimize(saetze(n));
}
BENCHMARK(BM_Grundlage_Saetze_2000)->Unit(benchmark::kMillisecond);

const fs::path& grosser_ordner() {
  static const fs::path p = [] {
    const fs::path o = ORDNER.wurzel / "gross";
    fs::create_directories(o);
    for (int i = 0; i < 10000; ++i) {
      if (i % 10 == 0) {
        fs::create_directory(o / ("Ordner " + std::to_string(i)));
      } else {
        std::ofstream(o / ("Datei " + std::to_string(i) + ".md")) << "x";
      }
    }
    return o;
  }();
  return p;
}

void BM_OrdnerInhalt_10000(benchmark::State& state) {
  Aufbau a("waehler", 0);
  const QString pfad = QString::fromStdString(grosser_ordner().string());
  for (auto _ : state) benchmark::DoNotOptimize(a.bruecke->ordner_inhalt(pfad));
}
BENCHMARK(BM_OrdnerInhalt_10000)->Unit(benchmark::kMillisecond);

void BM_Grundlage_Verzeichnis_10000(benchmark::State& state) {
  const fs::path& o = grosser_ordner();
  for (auto _ : state) {
    std::size_t ordner = 0;
    for (const auto& e : fs::directory_iterator(o)) ordner += e.is_directory() ? 1 : 0;
    benchmark::DoNotOptimize(ordner);
  }
}
BENCHMARK(BM_Grundlage_Verzeichnis_10000)->Unit(benchmark::kMillisecond);

void BM_GeraeteLesen_4Hz(benchmark::State& state) {
  Aufbau a("geraete", 0);
  for (auto _ : state) sb::RandZugang::geraete_lesen(*a.bruecke);
}
BENCHMARK(BM_GeraeteLesen_4Hz)->Unit(benchmark::kMicrosecond);

void BM_Grundlage_Mikrofone(benchmark::State& state) {
  Dienst d(ORDNER.wurzel);
  for (auto _ : state) benchmark::DoNotOptimize(d.mikrofone());
}
BENCHMARK(BM_Grundlage_Mikrofone)->Unit(benchmark::kMicrosecond);

void BM_NeuLaden_5000(benchmark::State& state) {
  Aufbau a("neuladen", 5000);
  for (auto _ : state) sb::RandZugang::neu_laden(*a.bruecke);
  state.counters["offen"] = static_cast<double>(a.bruecke->anzahl());
}
BENCHMARK(BM_NeuLaden_5000)->Unit(benchmark::kMillisecond);

void BM_Grundlage_Lesen_Sortieren_Index_5000(benchmark::State& state) {
  app();
  const fs::path o = ORDNER.wurzel / "grundlage";
  fs::create_directories(o);
  Dienst d(o);
  d.liste[0] = notizen(5000, 0);
  d.liste[1] = notizen(5000, 1);
  for (auto _ : state) {
    auto l = saetze(d.notizen());
    sb::sortieren(l);
    benchmark::DoNotOptimize(quorvel::sprachnotizen::ablage::index_schreiben(o, index_aus(l)));
  }
}
BENCHMARK(BM_Grundlage_Lesen_Sortieren_Index_5000)->Unit(benchmark::kMillisecond);

}  // namespace
