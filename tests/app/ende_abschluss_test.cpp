#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <nlohmann/json.hpp>

#include <mutex>

#include "app_test_support.h"
#include "core/meldungen.h"
#include "dictation/audio/aufnahme_sicherung.h"
#include "dictation/triggers/hotkeys/kuerzel.h"
#include "ende_fixture.h"
#include "records/diktat_journal/journal.h"
#include "records/rettung/rettung.h"

namespace quorvel::start {
namespace {

using testing_ende::EndeFixture;
using testing_ende::nullen;
using testing_ende::ton;

class EndeAbschlussTest : public EndeFixture {
 protected:
  // A tap or a silent take of `sekunden`, finished, with its end state.
  std::string still_beenden(platform::audio::SimQuelle quelle, double sekunden) {
    aufnehmen(std::move(quelle));
    sprechen(sekunden);
    c->_finish_recording();
    return ende_abwarten();
  }
  std::string bericht() const { return flug()->bericht(); }
};

TEST_F(EndeAbschlussTest, AFinishWithoutATakeOnlySaysSo) {
  starten();
  verdrahtung::Takt* rahmen = c->takt("_zielrahmen_timer");
  ASSERT_NE(rahmen, nullptr);
  EXPECT_EQ(rahmen->intervall_ms(), 150);
  rahmen->start();
  c->_finish_recording();
  EXPECT_FALSE(rahmen->aktiv()) << "the glow frame stops following";
  EXPECT_EQ(c->diktatlauf(), nullptr) << "no flight recorder";
  EXPECT_FALSE(c->lage().diktat_schliesst);
  EXPECT_FALSE(c->lage().busy);
  EXPECT_EQ(::quorvel::testing::vorkommen(log(), "Ende ohne laufende Aufnahme, nichts zu beenden"), 1u);
}

// The speech road: capture stopped, journal entry opened under the flight
// recorder's id and tied to the raw backup, the run started once.
TEST_F(EndeAbschlussTest, ASpeechTakeOpensItsJournalEntryAndStartsTheRun) {
  starten();
  auto rec = aufnehmen(testing_ende::sprache(), "Mikro", [](auto&, audio::RecorderUmgebung& u) {
    u.sicherung = aufnahme_sicherung::fabrik([] { return rettung::laufend_ordner(); }, [] { return std::string("local"); });
  });
  rec->sicherung_starten();
  sprechen(1.0);
  c->_finish_recording();
  EXPECT_EQ(c->recorder(), nullptr);
  EXPECT_EQ(c->diktatlauf()->aufnahme_rec.get(), rec);
  EXPECT_FALSE(rec->recording);
  EXPECT_TRUE(c->lage().busy);
  const auto f = flug();
  ASSERT_FALSE(f->kennung().empty());
  EXPECT_TRUE(diktat_journal::JOURNAL().offen(f->kennung()));
  EXPECT_NE(bericht().find("loslassen verzug_ms=-1 orig_sr=48000"), std::string::npos) << bericht();
  EXPECT_EQ(::quorvel::testing::vorkommen(bericht(), "stille_tor still=False"), 1u) << bericht();
  int gebunden = 0;
  for (const auto& e : std::filesystem::directory_iterator(rettung::laufend_ordner())) {
    if (e.path().extension() != ".json" || e.path().filename().string().rfind("aufnahme-", 0) != 0) continue;
    gebunden += nlohmann::json::parse(::quorvel::testing::datei_lesen(e.path())).value("journal", "") == f->kennung();
  }
  EXPECT_EQ(gebunden, 1) << "the raw backup names its dictation";
  EXPECT_TRUE(lauf_gestartet()) << bericht();

  c->_finish_recording();
  EXPECT_EQ(flug(), f) << "a second finish finds no take";
  EXPECT_EQ(::quorvel::testing::vorkommen(log(), "Ende ohne laufende Aufnahme, nichts zu beenden"), 1u);
}

// A take with overflows tells the user that words may be missing; a clean
// one does not.
TEST_F(EndeAbschlussTest, AStalledTakeLeavesItsMessage) {
  meldungen::LOG().leeren();
  starten();
  for (const bool gestoert : {false, true}) {
    aufnehmen(ton(0.5), "Mikro", [&](platform::audio::SimGeraet& g, auto&) {
      if (gestoert) g.overflow_bloecke = {3, 7};
    });
    sprechen(1.0);
    c->_finish_recording();
    const auto meldungen = meldungen::LOG().eintraege();
    const bool gemeldet = std::any_of(meldungen.begin(), meldungen.end(),
                                      [](const auto& m) { return m.text == "main.mitlauf.tonstoerung"; });
    EXPECT_EQ(gemeldet, gestoert);
  }
}

struct StilleFall {
  const char* name;
  platform::audio::SimQuelle quelle;
  double sekunden;
  const char* code;
  // The rule that decided; empty where the voice detector may decide too.
  const char* regel;
};

class StilleEnde : public EndeAbschlussTest, public ::testing::WithParamInterface<StilleFall> {};

TEST_P(StilleEnde, EndsWithoutRecognition) {
  starten();
  EXPECT_EQ(still_beenden(GetParam().quelle, GetParam().sekunden), GetParam().code);
  EXPECT_NE(bericht().find(std::string("stille_tor still=True regel=") + GetParam().regel), std::string::npos)
      << bericht();
  EXPECT_EQ(::quorvel::testing::vorkommen(bericht(), "erkennung_start "), 0u) << bericht();
  EXPECT_EQ(c->tipper_folge().load(), std::string(GetParam().code) == "D-100" ? 1 : 0);
  EXPECT_NEAR(flug()->ton_s(), GetParam().sekunden, 0.011) << "the end line names the take's audio";
}

INSTANTIATE_TEST_SUITE_P(
    Stille, StilleEnde,
    ::testing::Values(StilleFall{"DigitalZeros", testing_ende::nullen(), 1.0, "D-101", "nullaufnahme"},
                      StilleFall{"ZerosOfExactlyTheTapLimit", testing_ende::nullen(), 0.6, "D-101", "nullaufnahme"},
                      StilleFall{"ShortTap", testing_ende::nullen(), 0.5, "D-100", "nullaufnahme"},
                      StilleFall{"QuietLevel", testing_ende::ton(0.01), 1.0, "D-101", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EndeAbschlussTest, RepeatedTapsPointToTheToggleShortcut) {
  auto cfg = std::make_unique<config::Config>();
  cfg->set("ptt_key", "left windows+left alt");
  cfg->set("toggle_key", "left windows+space");
  starten(std::move(cfg));
  const std::string lang = "diktat.zu_kurz_umschalten hotkey=" + hotkeys::taste_anzeige("left windows+space");

  EXPECT_EQ(still_beenden(nullen(), 0.2), "D-100");
  EXPECT_EQ(hinweis(), "diktat.zu_kurz");
  EXPECT_EQ(still_beenden(nullen(), 0.2), "D-100");
  EXPECT_EQ(hinweis(), lang);
  EXPECT_EQ(still_beenden(nullen(), 0.2), "D-100");
  EXPECT_EQ(hinweis(), lang);
  EXPECT_EQ(c->tipper_folge().load(), 3);

  c->_diktat_kurz();
  EXPECT_EQ(c->tipper_folge().load(), 3) << "the same dictation does not count twice";
}

TEST_F(EndeAbschlussTest, ATapNoteLeavesADictationWithAnotherEndAlone) {
  starten();
  EXPECT_EQ(still_beenden(nullen(), 1.0), "D-101");
  // The pill already shows the silent take's own end.
  const std::string ende = hinweis();
  EXPECT_NE(ende.find("D-101"), std::string::npos) << ende;
  c->_diktat_kurz();
  EXPECT_EQ(flug()->code(), "D-101");
  EXPECT_EQ(c->tipper_folge().load(), 0);
  EXPECT_EQ(hinweis(), ende) << "no tap note over it";
}

struct SatzFall {
  const char* ptt;
  const char* toggle;
  int folge;
  bool katalog;
  bool lang;
};

TEST_F(EndeAbschlussTest, TheLongSentenceNeedsARepeatAndADistinctToggle) {
  for (const auto& fall : {SatzFall{"left windows+left alt", "left windows+space", 2, true, true},
                           SatzFall{"left windows+left alt", "left windows+space", 1, true, false},
                           SatzFall{"left windows+left alt", "left windows+space", 2, false, false},
                           SatzFall{"win+space", "left windows+space", 2, true, false},
                           SatzFall{"left windows+left alt", "", 2, true, false}}) {
    SCOPED_TRACE(std::string(fall.toggle) + " " + std::to_string(fall.folge));
    verdrahtung::nachbarn::alle().oberflaeche.hat = [&](const std::string&) { return fall.katalog; };
    auto cfg = std::make_unique<config::Config>();
    cfg->set("ptt_key", fall.ptt);
    cfg->set("toggle_key", fall.toggle);
    starten(std::move(cfg));
    const auto satz = c->_tipper_satz_lang(fall.folge);
    EXPECT_EQ(satz.has_value(), fall.lang);
    if (satz) {
      EXPECT_EQ(satz->second, 60.0);
    }
    c.reset();
  }
}

}  // namespace
}  // namespace quorvel::start

namespace quorvel::start {
namespace {

// The key release only hands the lost take on: its partial text, its saved
// beginning and its end state are written by the job runner, the controller
// busy until they are.
TEST_F(EndeAbschlussTest, AnAudioThatCannotBeCollectedEndsAsD201OffTheInterfaceThread) {
  starten();
  std::mutex m;
  std::vector<std::string> zustaende;
  std::vector<bool> im_gui_faden;
  QObject::connect(c.get(), &controller::Controller::sig_state, [&](const QString& s) {
    std::lock_guard l(m);
    zustaende.push_back(s.toStdString());
    im_gui_faden.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
  });
  // The archive is written whole, but its reader cannot be opened.
  auto rec = aufnehmen(ton(0.5), "Mikro", [](auto&, audio::RecorderUmgebung& u) {
    u.speicher = [](const std::filesystem::path& ordner, const std::string& konto, int rate, audio::TonSpeicherArt art) {
      if (!art.writable) throw audio::SpeicherFehler("Archiv nicht lesbar");
      return audio::datei_ton_speicher(ordner, konto, rate, art);
    };
  });
  rec->langaufnahme_sichern(rettung::laufend_ordner() / "lang-1", "local");
  sprechen(2.0);
  c->_finish_recording();

  EXPECT_EQ(ende_abwarten(), "D-201");
  EXPECT_NE(bericht().find("ton_einsammeln_fehler"), std::string::npos) << bericht();
  EXPECT_FALSE(diktat_journal::JOURNAL().offen(flug()->kennung())) << "no journal entry on this road";
  EXPECT_EQ(bericht().find("erkennung_start"), std::string::npos) << "no dictation run";
  std::lock_guard l(m);
  EXPECT_EQ(zustaende, std::vector<std::string>{"idle"});
  EXPECT_EQ(im_gui_faden, std::vector<bool>{false});
  EXPECT_EQ(c->diktatlauf()->diktat_rettung.get().has_value(), !rettung::alle().empty())
      << "a rescued beginning is the dictation's rescue";
}

}  // namespace
}  // namespace quorvel::start
