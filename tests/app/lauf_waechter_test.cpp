// The nets behind the one end state: the journal watchdog's verdicts while
// the program runs, and the start's recovery of what the previous run left.
#include <gtest/gtest.h>

#include "app/fenster/anzeige_texte.h"
#include "app/diktat/diktatlauf_hilfen.h"
#include "core/diktat_codes.h"
#include "dictation/audio/aufnahme_sicherung.h"
#include "dictation/audio/ereignis.h"
#include "lauf_fixture.h"
#include "overlays/pill/pill.h"
#include "warten.h"

namespace quorvel::start::testing_lauf {
namespace {

namespace fs = std::filesystem;

using DiktatWaechterTest = LaufFixture;

struct Urteil {
  bool lebt;
  std::string code;
  bool busy_danach;
  std::string schluessel;
};

// The journal's own watchdog on a clock of its own, reporting to the
// controller from its thread.
TEST_F(DiktatWaechterTest, AGoneWorkerEndsAsD905AndAnOverdueOneAsD904) {
  bauen_lauf();
  const std::vector<Urteil> faelle{{false, "D-905", false, "diktat.fehler.unerwartet"},
                                   {true, "D-904", true, "diktat.frist"}};
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.code);
    notizen.clear();
    zustaende.clear();
    diktat_journal::Naehte naehte;
    naehte.uhr = std::make_shared<platform::VirtualClock>();
    diktat_journal::Journal j(naehte);
    j.aktivieren(work() / f.code);
    auto lauf = neues_diktat();
    const std::string kennung = j.beginnen();
    lauf->flugschreiber->setze_kennung(kennung);
    audio::Ereignis gerufen;
    j.waechter(kennung, diktat_journal::frist_fuer(2.0), [lebt = f.lebt] { return lebt; },
               [&](const std::string& k, std::string_view urteil) {
                 c->_diktat_waechter_fehler(k, urteil);
                 gerufen.setzen();
               });
    ASSERT_TRUE(gerufen.warten(60.0));
    EXPECT_TRUE(j.abschliessen());
    QCoreApplication::processEvents();

    EXPECT_EQ(lauf->flugschreiber->code(), f.code);
    EXPECT_EQ(c->lage().busy, f.busy_danach) << "an overdue worker still owns the flag";
    EXPECT_EQ(notizen, (std::vector<std::string>{diktat_codes::mit_code(t(f.schluessel), f.code)}));
    EXPECT_EQ(std::count(zustaende.begin(), zustaende.end(), "idle"), f.lebt ? 0 : 1);
    EXPECT_TRUE(station(lauf, "waechter"));
  }
}

TEST_F(DiktatWaechterTest, AVerdictOnAnOlderDictationClosesOnlyItsJournalEntry) {
  bauen_lauf();
  for (bool neuer : {true, false}) {
    SCOPED_TRACE(neuer);
    auto alt = neues_diktat();
    const std::string kennung = alt->flugschreiber->kennung();
    auto aktuell = alt;
    if (neuer) {
      aktuell = neues_diktat();
    } else {
      alt->flugschreiber->beende("D-000");
    }

    c->_diktat_waechter_fehler(kennung, diktat_journal::TOT);

    EXPECT_EQ(diktat_journal::JOURNAL().eintrag(kennung)->code, "D-905");
    EXPECT_EQ(aktuell->flugschreiber->code(), neuer ? std::nullopt : std::optional<std::string>("D-000"));
    EXPECT_TRUE(c->lage().busy);
    EXPECT_TRUE(notizen.empty());
    EXPECT_TRUE(pillen.empty());
  }
}

// What the previous run left in the running folder: open journal lines with
// the WAVs saved at their release.
class WiederanlaufTest : public LaufFixture {
 protected:
  void offen_hinterlassen(const std::string& kennung, const std::string& eigner, bool mit_wav = true) {
    const fs::path ordner = rettung::laufend_ordner();
    std::ofstream(ordner / diktat_journal::JOURNAL_DATEI, std::ios::app)
        << diktat_journal::zeile(kennung, 1.0e9, {{"z", "aufgenommen"}, {"dauer", 1.5}, {"owner_key", eigner}}) << "\n";
    if (mit_wav) {
      ASSERT_TRUE(rettung::schreibe_wav(ordner / (kennung + ".wav"), std::vector<float>(24000, 0.25f)));
    }
  }
  // A take the crash cut off while it was recorded: only its raw backup.
  void roh_hinterlassen() {
    auto s = aufnahme_sicherung::Sicherung::starten(16000, rettung::laufend_ordner(), OWNER);
    for (int i = 0; i < 20; ++i) {
      auto block = std::make_shared<audio::Block>();
      block->frames = 1600;
      block->daten.assign(1600, 0.25f);
      s->block(block);
    }
    s->anhalten();
    ASSERT_TRUE(::quorvel::testing::warte_bis([&] { return s->beendet(); }));
  }
  void starten() {
    bauen_lauf();
    c->mark_ui_ready();
    vor(1);
    QCoreApplication::processEvents();
  }
  std::string journal_text() {
    diktat_journal::JOURNAL().leeren();
    return ::quorvel::testing::datei_lesen(rettung::laufend_ordner() / diktat_journal::JOURNAL_DATEI);
  }
  const std::string hinweis = diktat_codes::mit_code(t("diktat.unterbrochen"), "D-701");
};

TEST_F(WiederanlaufTest, ATakeLostInACrashComesBackAsOneNotice) {
  roh_hinterlassen();
  starten();

  EXPECT_EQ(notizen, std::vector<std::string>{hinweis});
  ASSERT_EQ(pillen.size(), 1u);
  EXPECT_EQ(pillen[0], std::make_tuple(std::string("D-701"), fenster::pille_kurz("D-701", false), false));
  EXPECT_TRUE(c->pill().fehler_text().starts_with("D-701")) << c->pill().fehler_text();
  EXPECT_EQ(c->banner_quelle(), "diktat");
  const auto gerettet = rettung::liste();
  ASSERT_EQ(gerettet.size(), 1u);
  EXPECT_EQ(gerettet[0].grund, "D-701");
  EXPECT_TRUE(gerettet[0].retry_unsafe);
  EXPECT_EQ(c->letzte_rettung(), gerettet[0].pfad.string());
}

TEST_F(WiederanlaufTest, OpenDictationsAreRescuedAndClosedWithOneNotice) {
  for (const char* k : {"100000-001", "100000-002", "100000-003"}) offen_hinterlassen(k, OWNER);
  offen_hinterlassen("100000-004", "account:bert");
  offen_hinterlassen("100000-005", OWNER, false);
  roh_hinterlassen();
  starten();

  EXPECT_EQ(notizen, std::vector<std::string>{hinweis});
  EXPECT_EQ(pillen.size(), 1u);
  EXPECT_EQ(rettung::liste().size(), 4u) << "three saved at release, one rebuilt from its raw backup";
  EXPECT_TRUE(fs::exists(rettung::laufend_ordner() / "100000-004.wav")) << "another account's recording stays";
  const std::string text = journal_text();
  EXPECT_EQ(::quorvel::testing::vorkommen(text, "\"D-701\""), 3u) << text;
  EXPECT_EQ(::quorvel::testing::vorkommen(text, "100000-004"), 1u) << "still open, not closed";
}

TEST_F(WiederanlaufTest, NobodySignedInTouchesNothing) {
  offen_hinterlassen("100000-001", OWNER);
  owner.clear();
  starten();
  EXPECT_TRUE(notizen.empty());
  EXPECT_TRUE(fs::exists(rettung::laufend_ordner() / "100000-001.wav"));
  EXPECT_EQ(log().find("offene Journalspur"), std::string::npos);
}

TEST_F(WiederanlaufTest, OpenDictationsOfAnotherAccountAreOnlyLogged) {
  offen_hinterlassen("100000-001", "account:bert");
  starten();
  EXPECT_TRUE(notizen.empty());
  EXPECT_TRUE(pillen.empty());
  EXPECT_TRUE(fs::exists(rettung::laufend_ordner() / "100000-001.wav"));
  EXPECT_NE(log().find("diktat_wiederanlauf: offene Journalspur ohne wiederhergestellte WAV"), std::string::npos);
}

}  // namespace
}  // namespace quorvel::start::testing_lauf
