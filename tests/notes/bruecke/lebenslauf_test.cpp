// The bridge's collaborators from its options, the delayed self start, the
// usage meter's visibility and what closing does to the meter.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <filesystem>
#include <any>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bruecke_fixture.h"
#include "data_folders.h"
#include "notes/bruecke/arbeiter.h"
#include "notes/bruecke/konstanten.h"
#include "core/qt/zeitgeber.h"
#include "notes/sprachnotizen/dienst/nachbarn.h"
#include "platform/clock.h"

namespace quorvel::sprachnotizen_bruecke {
namespace {

namespace fs = std::filesystem;
using testhilfe::app;
using testhilfe::Kern;
using testhilfe::Spur;

// Timers on a virtual clock; every delayed call is noted with its delay.
class MerkWerk final : public zeitgeber::Zeitgeber {
 public:
  MerkWerk(std::shared_ptr<platform::VirtualClock> uhr, std::vector<int>& spaeter)
      : werk_(zeitgeber::uhr_zeitgeber(std::move(uhr))), spaeter_(spaeter) {}
  std::unique_ptr<zeitgeber::Takt> takt(int ms, bool wiederholend, std::function<void()> ziel) override {
    return werk_->takt(ms, wiederholend, std::move(ziel));
  }
  void spaeter(int ms, std::function<void()> aufruf) override {
    spaeter_.push_back(ms);
    werk_->spaeter(ms, std::move(aufruf));
  }
  double sekunden() override { return werk_->sekunden(); }

 private:
  std::unique_ptr<zeitgeber::Zeitgeber> werk_;
  std::vector<int>& spaeter_;
};

class MerkMesser final : public VerbrauchsMesser {
 public:
  void sichtbar(bool an) override {
    gesagt.push_back(an);
    if (wirft) throw std::runtime_error("Zähler weg");
  }
  void schliessen() override {
    ++geschlossen;
    if (wirft) throw std::runtime_error("Zähler weg");
  }
  std::vector<bool> gesagt;
  int geschlossen = 0;
  bool wirft = false;
};

struct Lebenslauf : testing::DataFolderTest {
  void SetUp() override {
    DataFolderTest::SetUp();
    app();
  }
  SprachnotizenBruecke::Optionen optionen() {
    SprachnotizenBruecke::Optionen o;
    o.synchron = true;
    o.fabrik = [](const auto&, Rueckrufe) { return std::make_shared<Kern>(std::make_shared<Spur>()); };
    o.uhrwerk = [this](QObject&) { return std::make_unique<MerkWerk>(uhr, spaeter); };
    return o;
  }
  std::shared_ptr<platform::VirtualClock> uhr = std::make_shared<platform::VirtualClock>();
  std::vector<int> spaeter;
};

// What waits in the kept-recordings folder from an earlier run decides the
// self start while listening is off.
TEST_F(Lebenslauf, AKeptRecordingFromAnEarlierRunSchedulesOneSelfStart) {
  struct Fall {
    const char* name;
    bool ordner;  // a folder of that name, not a file
    bool start;
  };
  int nr = 0;
  for (const Fall& f : {Fall{"a.wav", false, true}, Fall{"2026-12-31 lauf.laufend", false, true},
                        Fall{".a.wav", false, false}, Fall{"a.WAV", false, false}, Fall{"a.wav.txt", false, false},
                        Fall{"b.wav", true, false}, Fall{"notiz.txt", false, false}}) {
    spaeter.clear();
    const fs::path daten = work() / "Sprachnotizen" / std::to_string(++nr);
    const fs::path kept = daten / "unverarbeitet";
    fs::create_directories(kept);
    if (f.ordner) {
      fs::create_directories(kept / f.name);
    } else {
      std::ofstream(kept / f.name) << "RIFF";
    }
    auto o = optionen();
    o.daten = daten;
    SprachnotizenBruecke b(nullptr, o);
    EXPECT_EQ(spaeter, f.start ? std::vector<int>{SELBSTSTART_MS} : std::vector<int>{}) << f.name;
  }
}

TEST_F(Lebenslauf, WithoutADataFolderNothingStartsByItself) {
  auto o = optionen();
  SprachnotizenBruecke b(nullptr, o);
  EXPECT_TRUE(spaeter.empty());
  auto leer = optionen();
  leer.daten = work() / "leer";  // no kept-recordings folder at all
  SprachnotizenBruecke c(nullptr, leer);
  EXPECT_TRUE(spaeter.empty());
}

// Each view reports visible and hidden; the meter hears whether any is,
// and the one-second reading runs only then.
TEST_F(Lebenslauf, VisibleViewsAreCountedAndTheMeterIsToldWhetherAnyIs) {
  struct Fall {
    std::vector<bool> meldungen;
    int zahl;
    bool uhr;
    std::vector<bool> gesagt;
  };
  for (const Fall& f : {Fall{{true, true, false}, 1, true, {true, true, true}},
                        Fall{{false}, 0, false, {false}},
                        Fall{{false, true}, 1, true, {false, true}},
                        Fall{{true, false, false, true}, 1, true, {true, false, false, true}}}) {
    auto messer = std::make_shared<MerkMesser>();
    auto o = optionen();
    o.verbrauch = messer;
    SprachnotizenBruecke b(nullptr, o);
    for (const bool an : f.meldungen) b.verbrauch_sichtbar(an);
    EXPECT_EQ(b._sichtbar_zahl(), f.zahl);
    EXPECT_EQ(b._uhr_aktiv("verbrauch"), f.uhr);
    EXPECT_EQ(messer->gesagt, f.gesagt);
  }
}

TEST_F(Lebenslauf, WithoutAMeterOrAfterClosingTheReadingNeverRuns) {
  SprachnotizenBruecke ohne(nullptr, optionen());
  ohne.verbrauch_sichtbar(true);
  EXPECT_EQ(ohne._sichtbar_zahl(), 1);
  EXPECT_FALSE(ohne._uhr_aktiv("verbrauch"));

  auto messer = std::make_shared<MerkMesser>();
  auto o = optionen();
  o.verbrauch = messer;
  SprachnotizenBruecke b(nullptr, o);
  b.verbrauch_sichtbar(true);
  ASSERT_TRUE(b._uhr_aktiv("verbrauch"));
  b.schliessen();
  EXPECT_FALSE(b._uhr_aktiv("verbrauch"));
  b.verbrauch_sichtbar(true);
  EXPECT_EQ(b._sichtbar_zahl(), 2);
  EXPECT_FALSE(b._uhr_aktiv("verbrauch"));
}

// A view shown before the service exists is counted once, and the meter
// hears of it again when the service arrives.
TEST_F(Lebenslauf, TheServiceArrivingWhileAViewIsVisibleKeepsTheCount) {
  auto messer = std::make_shared<MerkMesser>();
  auto o = optionen();
  o.verbrauch = messer;
  SprachnotizenBruecke b(nullptr, o);
  b.verbrauch_sichtbar(true);
  b.aktivieren();
  EXPECT_EQ(b._sichtbar_zahl(), 1);
  EXPECT_EQ(messer->gesagt, (std::vector<bool>{true, true}));
  EXPECT_TRUE(b._uhr_aktiv("verbrauch"));
}

TEST_F(Lebenslauf, AFailingMeterNeitherStopsTheReadingNorTheClose) {
  auto messer = std::make_shared<MerkMesser>();
  messer->wirft = true;
  auto o = optionen();
  o.synchron = false;
  o.verbrauch = messer;
  SprachnotizenBruecke b(nullptr, o);
  b.verbrauch_sichtbar(true);
  EXPECT_TRUE(b._uhr_aktiv("verbrauch"));
  b.schliessen();
  b.schliessen();
  EXPECT_EQ(messer->geschlossen, 1);
  // The workers are shut down after the meter all the same.
  EXPECT_FALSE(b._job_pool()->submit([] {}));
}

TEST_F(Lebenslauf, TheSaveRequestAtSignOutReachesTheBridge) {
  auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  ASSERT_NE(gui, nullptr);
  SprachnotizenBruecke b(nullptr, optionen());
  // The bridge is the receiver: cutting that one link succeeds only if it was made.
  EXPECT_TRUE(QObject::disconnect(gui, &QGuiApplication::commitDataRequest, &b, nullptr));
}

// A service whose first note read waits until the test lets it go.
class Haengend final : public Kern {
 public:
  using Kern::Kern;
  std::vector<Notiz> notizen() override {
    std::unique_lock l(m);
    drin = true;
    cv.notify_all();
    cv.wait_for(l, std::chrono::minutes(1), [this] { return frei; });
    return liste;
  }
  bool warten_bis_drin() {
    std::unique_lock l(m);
    return cv.wait_for(l, std::chrono::minutes(1), [this] { return drin; });
  }
  void freigeben() {
    std::lock_guard l(m);
    frei = true;
    cv.notify_all();
  }
  std::mutex m;
  std::condition_variable cv;
  bool drin = false;
  bool frei = false;
};

// Quitting while a worker is inside a job: the close neither waits for the
// job nor lets its late result reach the bridge, and the job still holds a
// live service when it returns.
TEST_F(Lebenslauf, QuittingWhileAJobBlocksOnAWorkerEndsCleanly) {
  auto spur = std::make_shared<Spur>();
  std::weak_ptr<Haengend> schwach;
  {
    auto dienst = std::make_shared<Haengend>(spur);
    dienst->liste = {Notiz{"a.md", "A", sprachnotizen::typen::Prioritaet::EINS, sprachnotizen::typen::Status::OFFEN,
                           Quelle::GETIPPT, "2026-12-01T10:00:00+01:00", "x", true}};
    schwach = dienst;
    auto o = optionen();
    o.synchron = false;
    o.fabrik = [dienst](const auto&, Rueckrufe) { return std::shared_ptr<NotizDienst>(dienst); };
    auto b = std::make_unique<SprachnotizenBruecke>(nullptr, o);
    QSignalSpy liste(b.get(), &SprachnotizenBruecke::notizenChanged);
    b->aktivieren();
    ASSERT_TRUE(dienst->warten_bis_drin());
    b->schliessen();
    {
      std::lock_guard l(dienst->m);
      EXPECT_FALSE(dienst->frei) << "the close waited for the job";
    }
    EXPECT_EQ(spur->alle(), std::vector<std::string>{"schliessen"});
    dienst->freigeben();
    // The worker ends with its bounded wait as the bridge goes.
    b.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(liste.count(), 0);
  }
  // A worker that overran its bounded wait lets go a moment later.
  QTRY_VERIFY_WITH_TIMEOUT(schwach.expired(), 60000);
}

// Further service arguments are checked by name and type before anything
// is built; a wrong one makes the bridge fall back to the note files.
TEST_F(Lebenslauf, UnknownOrMistypedServiceArgumentsAreRefused) {
  for (const auto& [name, wert] : std::vector<std::pair<std::string, std::any>>{
           {"gibt_es_nicht", std::any(1)}, {"uhr", std::any(42)}, {"umgebung", std::any(std::string("x"))}}) {
    EchterDienstOptionen eo;
    eo.daten = work() / "d";
    eo.weitere[name] = wert;
    EXPECT_THROW(echter_dienst(work() / "n", Rueckrufe{}, eo), std::invalid_argument) << name;

    SprachnotizenBruecke::Optionen o;
    o.synchron = true;
    o.daten = work() / "Sprachnotizen";
    o.ordner = work() / "Notizen";
    o.dienst_optionen[name] = wert;
    o.uhrwerk = [this](QObject&) { return std::make_unique<MerkWerk>(uhr, spaeter); };
    SprachnotizenBruecke b(nullptr, o);
    b.aktivieren();
    EXPECT_TRUE(b._ist_notdienst()) << name;
  }
}

// A named argument of the right type reaches the real service's build, and
// the bridge's own data folder replaces one given among them.
TEST_F(Lebenslauf, AServiceArgumentReachesTheRealService) {
  auto gesehen = std::make_shared<std::vector<fs::path>>();
  SprachnotizenBruecke::Optionen o;
  o.synchron = true;
  o.daten = work() / "Sprachnotizen";
  o.ordner = work() / "Notizen";
  o.dienst_optionen["daten"] = work() / "anderswo";
  o.dienst_optionen["verbrauch"] =
      sprachnotizen::dienst::VerbrauchBauen([gesehen](const sprachnotizen::dienst::VerbrauchAuftrag& a) {
        gesehen->push_back(a.daten);
        return std::shared_ptr<sprachnotizen::dienst::Verbrauch>();
      });
  o.uhrwerk = [this](QObject&) { return std::make_unique<MerkWerk>(uhr, spaeter); };
  SprachnotizenBruecke b(nullptr, o);
  b.aktivieren();
  ASSERT_FALSE(b._ist_notdienst());
  EXPECT_EQ(*gesehen, std::vector<fs::path>{work() / "Sprachnotizen"});
  b.schliessen();
}

}  // namespace
}  // namespace quorvel::sprachnotizen_bruecke
