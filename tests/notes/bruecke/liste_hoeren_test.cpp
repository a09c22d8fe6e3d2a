// Listening and recording control: the wake phrase switch, the pill, speak
// now, the record button and key, stop and discard; and the live state the
// service reports: pill word, level meter, wave strip and running time.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>

#include "bruecke_fixture.h"
#include "data_folders.h"
#include "notes/bruecke/konstanten.h"

namespace quorvel::sprachnotizen_bruecke {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::ordered_json;
using testhilfe::app;
using testhilfe::auftraege;
using testhilfe::Kern;
using testhilfe::Lebendig;
using testhilfe::Spur;
using testhilfe::Voll;

ordered_json mikrofon_weg() {
  return ordered_json::array({{{"stand", 3}, {"text", "Kein Mikrofon"}, {"handlung", 1}},
                              {{"stand", 0}, {"text", ""}, {"handlung", 0}},
                              {{"stand", 0}, {"text", ""}, {"handlung", 0}},
                              {{"stand", 0}, {"text", ""}, {"handlung", 0}}});
}

// The commands a spy saw; the list reloads that follow each result left out.
std::vector<std::string> befehle(const QSignalSpy& fertig) {
  std::vector<std::string> jobs;
  for (const auto& n : auftraege(fertig)) {
    if (n != "liste") jobs.push_back(n);
  }
  return jobs;
}

ordered_json alles_gut() {
  ordered_json a = mikrofon_weg();
  a[0]["stand"] = 0;
  return a;
}

struct Hoeren : testing::DataFolderTest {
  void SetUp() override {
    DataFolderTest::SetUp();
    app();
  }
  fs::path daten() const { return work() / "Sprachnotizen"; }
  void weckwort(bool an) {
    fs::create_directories(daten());
    std::ofstream(daten() / "einstellungen.json") << (an ? R"({"weckwort_an": true})" : "{}");
  }
  SprachnotizenBruecke::Optionen optionen() {
    auto o = testhilfe::virtuell(uhr, [d = dienst] { return d; }, gebaut);
    o.daten = daten();
    return o;
  }
  std::shared_ptr<platform::VirtualClock> uhr = std::make_shared<platform::VirtualClock>();
  std::shared_ptr<Spur> spur = std::make_shared<Spur>();
  std::shared_ptr<Lebendig> dienst = std::make_shared<Lebendig>(spur, "/notizen");
  std::shared_ptr<std::vector<std::string>> gebaut = std::make_shared<std::vector<std::string>>();
};

// A click on the pill by what it shows, the wake phrase switch and whether
// the microphone check failed.
TEST_F(Hoeren, ThePillPausesResumesOrPointsToTheSettings) {
  struct Fall {
    const char* zustand;
    bool weckwort;
    bool mikro_weg;
    const char* antwort;
    std::vector<std::string> auftraege;
    bool zuhoeren;  // afterwards
    bool weckwort_danach;
  };
  for (const Fall& f : {Fall{"lauscht", true, false, "", {"zuhoeren"}, false, true},
                        Fall{"lauscht", true, true, "mikrofon", {}, true, true},
                        Fall{"aus", true, true, "mikrofon", {}, true, true},
                        Fall{"nimmt_auf", true, true, "", {}, true, true},
                        Fall{"wertet_aus", false, true, "", {}, false, false},
                        Fall{"laedt", true, false, "", {}, true, true},
                        Fall{"fehler", true, false, "oben", {}, true, true},
                        Fall{"aus", false, false, "", {"zuhoeren"}, true, true},
                        Fall{"lauscht", false, false, "", {"zuhoeren"}, true, true}}) {
    const std::string was = std::string(f.zustand) + (f.weckwort ? " an" : " aus") + (f.mikro_weg ? " weg" : "");
    fs::remove_all(daten());
    weckwort(f.weckwort);
    spur->aufrufe.clear();
    dienst->antwort = f.mikro_weg ? mikrofon_weg() : alles_gut();
    SprachnotizenBruecke b(nullptr, optionen());
    b.aktivieren();
    b._zustand_da(f.zustand);
    QSignalSpy fertig(&b, &SprachnotizenBruecke::_sig_fertig);
    EXPECT_EQ(b.lauschen_umschalten(), f.antwort) << was;
    EXPECT_EQ(befehle(fertig), f.auftraege) << was;
    EXPECT_EQ(b.zuhoeren(), f.zuhoeren) << was;
    EXPECT_EQ(b.weckwortAn(), f.weckwort_danach) << was;
  }
}

// A paused pill resumes on a click on its idle face; the pause is never
// stored, so the next start listens again.
TEST_F(Hoeren, APauseLastsUntilTheNextStartOrTheNextClick) {
  weckwort(true);
  {
    SprachnotizenBruecke b(nullptr, optionen());
    b.aktivieren();
    b._zustand_da("lauscht");
    b.lauschen_umschalten();
    EXPECT_FALSE(b.zuhoeren());
    EXPECT_TRUE(b.weckwortAn());
    b._zustand_da("aus");
    b.lauschen_umschalten();
    EXPECT_TRUE(b.zuhoeren());
    EXPECT_EQ(spur->alle(), (std::vector<std::string>{"zuhoeren aus", "einstellungen", "zuhoeren an"}));
    b._zustand_da("lauscht");
    b.lauschen_umschalten();
  }
  SprachnotizenBruecke b(nullptr, optionen());
  EXPECT_TRUE(b.zuhoeren());
}

TEST_F(Hoeren, SwitchingToWhatIsAlreadyOnWritesAndSendsNothing) {
  weckwort(true);
  SprachnotizenBruecke b(nullptr, optionen());
  b.aktivieren();
  fs::remove(daten() / "einstellungen.json");
  QSignalSpy zuhoeren(&b, &SprachnotizenBruecke::zuhoerenChanged);
  QSignalSpy einstellungen(&b, &SprachnotizenBruecke::einstellungenChanged);
  QSignalSpy fertig(&b, &SprachnotizenBruecke::_sig_fertig);
  b.zuhoeren_setzen(true);
  EXPECT_FALSE(fs::exists(daten() / "einstellungen.json"));
  EXPECT_EQ(zuhoeren.count() + einstellungen.count() + fertig.count(), 0);
}

TEST_F(Hoeren, TheSwitchLiftsAPauseAndStoresTheChoice) {
  weckwort(true);
  SprachnotizenBruecke b(nullptr, optionen());
  b.aktivieren();
  b._zustand_da("lauscht");
  b.lauschen_umschalten();
  ASSERT_FALSE(b.zuhoeren());
  fs::remove(daten() / "einstellungen.json");
  QSignalSpy zuhoeren(&b, &SprachnotizenBruecke::zuhoerenChanged);
  QSignalSpy bereitschaft(&b, &SprachnotizenBruecke::bereitschaftChanged);
  b.zuhoeren_setzen(true);
  EXPECT_TRUE(b.zuhoeren());
  EXPECT_TRUE(fs::exists(daten() / "einstellungen.json"));
  EXPECT_TRUE(fs::exists(daten() / "sprachnotizen-seite.json"));
  EXPECT_EQ(zuhoeren.count(), 1);
  EXPECT_GE(bereitschaft.count(), 1);
  b.zuhoeren_setzen(false);
  EXPECT_FALSE(b.weckwortAn());
  EXPECT_EQ(spur->alle(), (std::vector<std::string>{"zuhoeren aus", "einstellungen", "zuhoeren an", "zuhoeren aus"}));
  // The page state mirrors the switch for settings made anew.
  EXPECT_EQ(notiz_dashboard::stand_laden(daten()).hey_alt, false);
}

TEST_F(Hoeren, WithoutAnyServiceTheSwitchStillStoresTheChoice) {
  auto o = optionen();
  o.fabrik = [](const auto&, Rueckrufe) -> std::shared_ptr<NotizDienst> { throw std::runtime_error("weg"); };
  o.notdienst = [](const auto&, Rueckrufe) -> std::shared_ptr<NotizDienst> { throw std::runtime_error("auch"); };
  SprachnotizenBruecke b(nullptr, o);
  QSignalSpy fertig(&b, &SprachnotizenBruecke::_sig_fertig);
  b.zuhoeren_setzen(true);
  EXPECT_TRUE(b.weckwortAn());
  EXPECT_TRUE(b.zuhoeren());
  EXPECT_EQ(fertig.count(), 0);
}

TEST_F(Hoeren, TheDictationKeyStopsRecordsOrWaitsByState) {
  struct Fall {
    const char* zustand;
    std::vector<std::string> spur;
  };
  for (const Fall& f : {Fall{"nimmt_auf", {"aufnahme_beenden"}}, Fall{"wertet_aus", {}},
                        Fall{"aus", {"einstellungen", "jetzt_aufnehmen"}},
                        Fall{"lauscht", {"einstellungen", "jetzt_aufnehmen"}}}) {
    spur->aufrufe.clear();
    SprachnotizenBruecke b(nullptr, optionen());
    b.aktivieren();
    b._zustand_da(f.zustand);
    b.diktieren();
    EXPECT_EQ(spur->alle(), f.spur) << f.zustand;
    EXPECT_TRUE(b.toast().isEmpty()) << f.zustand;
  }
}

// The record button warns of a missing microphone and asks all the same:
// the service may find one.
TEST_F(Hoeren, TheRecordButtonWarnsOfAMissingMicrophoneAndStillAsks) {
  for (const bool weg : {true, false}) {
    spur->aufrufe.clear();
    dienst->antwort = weg ? mikrofon_weg() : ordered_json();
    SprachnotizenBruecke b(nullptr, optionen());
    b.aktivieren();
    if (!weg) b._zustand_da("fehler");
    b.aufnahme_starten();
    const QVariantMap t = b.toast();
    EXPECT_EQ(t.value("schluessel"), "nd.toast.kein_mikro");
    EXPECT_EQ(t.value("knopf"), "nd.handlung.mikrofon");
    EXPECT_EQ(t.value("symbol"), 2);
    EXPECT_FALSE(t.contains("handlung"));
    uhr->advance(std::chrono::milliseconds(TOAST_RUECKGAENGIG_MS - 1));
    EXPECT_FALSE(b.toast().isEmpty());
    uhr->advance(1ms);
    EXPECT_TRUE(b.toast().isEmpty());
    EXPECT_EQ(spur->alle(), (std::vector<std::string>{"einstellungen", "jetzt_aufnehmen"}));
  }
}

TEST_F(Hoeren, StopAndDiscardNeverBuildAService) {
  SprachnotizenBruecke b(nullptr, optionen());
  b.aufnahme_beenden();
  b.aufnahme_verwerfen();
  EXPECT_TRUE(gebaut->empty());
  b.jetzt_sprechen();
  EXPECT_EQ(gebaut->size(), 1u);
}

TEST_F(Hoeren, DiscardingWithoutTheAbilityEndsTheRecordingAndSaysSo) {
  SprachnotizenBruecke b(nullptr, optionen());
  b.aktivieren();
  QSignalSpy fertig(&b, &SprachnotizenBruecke::_sig_fertig);
  b.aufnahme_verwerfen();
  EXPECT_EQ(befehle(fertig), std::vector<std::string>{"verwerfen"});
  EXPECT_TRUE(b.toast().isEmpty());

  auto voll = std::make_shared<Voll>(spur);
  auto o = testhilfe::virtuell(uhr, [voll] { return voll; });
  SprachnotizenBruecke c(nullptr, o);
  c.aktivieren();
  QSignalSpy c_fertig(&c, &SprachnotizenBruecke::_sig_fertig);
  c.aufnahme_verwerfen();
  EXPECT_EQ(befehle(c_fertig), std::vector<std::string>{"stopp"});
  EXPECT_EQ(c.toast().value("schluessel"), "nd.toast.noch_nicht");
  uhr->advance(std::chrono::milliseconds(TOAST_HINWEIS_MS));
  EXPECT_TRUE(c.toast().isEmpty());
}

// A failed listening command is told through the signal only.
TEST_F(Hoeren, AFailingListeningCommandLeavesTheMessageLineAlone) {
  class Kaputt final : public Kern {
   public:
    using Kern::Kern;
    void zuhoeren(bool) override { throw std::runtime_error("Mikrofon belegt"); }
  };
  auto k = std::make_shared<Kaputt>(spur);
  SprachnotizenBruecke b(nullptr, testhilfe::virtuell(uhr, [k] { return k; }));
  b.aktivieren();
  QSignalSpy meldung(&b, &SprachnotizenBruecke::meldung);
  b.zuhoeren_setzen(true);
  ASSERT_EQ(meldung.count(), 1);
  EXPECT_EQ(meldung[0], (QVariantList{"fehler", "Mikrofon belegt"}));
  EXPECT_EQ(b.meldungText(), "");
}

TEST_F(Hoeren, AnUnknownStateWordShowsAsOff) {
  SprachnotizenBruecke b(nullptr, optionen());
  QSignalSpy zustand(&b, &SprachnotizenBruecke::zustandChanged);
  b._zustand_da("lauscht");
  b._zustand_da("bereit");
  EXPECT_EQ(b.zustand(), "aus");
  EXPECT_EQ(b.lausch(), "aus");
  EXPECT_FALSE(b.mikrofonOffen());
  EXPECT_EQ(zustand.count(), 2);
}

// A recording resets the strip and the clock once; its end stops both
// timers and drops the level to 0.
TEST_F(Hoeren, ARecordingRunsTheMeterAndTheClockOnlyWhileItLasts) {
  SprachnotizenBruecke b(nullptr, optionen());
  b.aktivieren();
  dienst->pegel_wert = 0.35;
  b._zustand_da("nimmt_auf");
  EXPECT_TRUE(b._uhr_aktiv("pegel"));
  EXPECT_TRUE(b._uhr_aktiv("lauf"));
  EXPECT_EQ(b.laufzeit(), "0:00");
  EXPECT_EQ(b.wellen(), QVariantList(WELLEN_BALKEN, 0.0));
  uhr->advance(std::chrono::milliseconds(PEGEL_TAKT_MS));
  EXPECT_EQ(b.pegel(), 0.35);
  b._zustand_da("nimmt_auf");
  EXPECT_EQ(b.wellen().last(), 0.35);  // not reset by the second report
  QSignalSpy pegel(&b, &SprachnotizenBruecke::pegelChanged);
  b._zustand_da("wertet_aus");
  EXPECT_FALSE(b._uhr_aktiv("pegel"));
  EXPECT_FALSE(b._uhr_aktiv("lauf"));
  EXPECT_EQ(b.pegel(), 0.0);
  EXPECT_EQ(pegel.count(), 1);
  b._zustand_da("lauscht");
  EXPECT_EQ(pegel.count(), 1);
  EXPECT_EQ(b.wellen().last(), 0.35);  // kept until the next recording
}

TEST_F(Hoeren, TheLevelIsClampedAndOnlyARealChangeIsAnnounced) {
  struct Fall {
    double roh;
    double pegel;
    bool signal;
  };
  SprachnotizenBruecke b(nullptr, optionen());
  b.aktivieren();
  b._zustand_da("nimmt_auf");
  for (const Fall& f : {Fall{std::numeric_limits<double>::quiet_NaN(), 0.0, false}, Fall{1.7, 1.0, true},
                        Fall{-0.2, 0.0, true}, Fall{0.5, 0.5, true}, Fall{0.503, 0.5, false}, Fall{0.505, 0.505, true}}) {
    dienst->pegel_wert = f.roh;
    QSignalSpy pegel(&b, &SprachnotizenBruecke::pegelChanged);
    QSignalSpy wellen(&b, &SprachnotizenBruecke::wellenChanged);
    b._pegel_ablesen();
    EXPECT_EQ(b.pegel(), f.pegel) << f.roh;
    EXPECT_EQ(pegel.count(), f.signal ? 1 : 0) << f.roh;
    EXPECT_EQ(wellen.count(), 1);
    EXPECT_EQ(b.wellen().last().toDouble(), std::isnan(f.roh) ? 0.0 : std::clamp(f.roh, 0.0, 1.0));
    EXPECT_EQ(b.wellen().size(), WELLEN_BALKEN);
  }
}

TEST_F(Hoeren, TheRunningTimeComesFromTheServiceOrTheBridgesOwnClock) {
  SprachnotizenBruecke b(nullptr, optionen());
  b.aktivieren();
  b._zustand_da("nimmt_auf");
  for (const auto& [s, text] : std::vector<std::pair<double, const char*>>{{59.9, "0:59"}, {3600, "1:00:00"}}) {
    dienst->laufzeit = s;
    b._laufzeit_ticken();
    EXPECT_EQ(b.laufzeit(), text);
  }
  // Without the service's measure the bridge counts from the recording's start.
  auto kern = std::make_shared<Kern>(spur);
  SprachnotizenBruecke c(nullptr, testhilfe::virtuell(uhr, [kern] { return kern; }));
  c.aktivieren();
  uhr->advance(5s);
  c._zustand_da("nimmt_auf");
  uhr->advance(61s);
  EXPECT_EQ(c.laufzeit(), "1:01");
}


// A service that fails at everything: every slot still returns, and what it
// could not read counts as nothing.
TEST_F(Hoeren, AServiceFailingEverywhereLeavesEverySlotStanding) {
  class Wirft final : public Kern {
   public:
    using Kern::Kern;
    std::filesystem::path ordner() const override { throw std::runtime_error("ordner"); }
    double pegel() const override { throw std::runtime_error("pegel"); }
    void zuhoeren(bool) override { throw std::runtime_error("zuhoeren"); }
    void jetzt_aufnehmen() override { throw std::runtime_error("aufnehmen"); }
    void aufnahme_beenden() override { throw std::runtime_error("beenden"); }
  };
  auto w = std::make_shared<Wirft>(spur);
  SprachnotizenBruecke b(nullptr, testhilfe::virtuell(uhr, [w] { return w; }));
  b.aktivieren();
  QSignalSpy meldung(&b, &SprachnotizenBruecke::meldung);
  b._zustand_da("nimmt_auf");
  uhr->advance(1s);
  EXPECT_EQ(b.pegel(), 0.0);
  EXPECT_EQ(b.pruefungen().size(), 4);
  EXPECT_EQ(b.pruefungen().value(3).toMap().value("schluessel"), "nd.pruef.ablage_fehler");
  b.diktieren();
  b._zustand_da("aus");
  b.aufnahme_starten();
  b.aufnahme_verwerfen();
  b.zuhoeren_setzen(true);
  EXPECT_EQ(b.lauschen_umschalten(), "");
  b.pfad_setzen(3, "/anders");
  b.sprache_gewaehlt(1);
  EXPECT_EQ(meldung.count(), 6);  // stop, speak, stop, and listening three times
  EXPECT_EQ(b.meldungText(), "");
}

}  // namespace
}  // namespace quorvel::sprachnotizen_bruecke
