// Whom a dictation's output belongs to, and the partial text a failure keeps.
#include <gtest/gtest.h>

#include "app/fenster/anzeige_texte.h"
#include "einmal_fixture.h"
#include "records/diktat_journal/journal.h"
#include "records/rettung/rettung.h"

namespace quorvel::start {
namespace {

using testing_ctl::EinmalFixture;
using testing_ctl::vorkommen;

class EinmalBesitz : public EinmalFixture {};

// The recording's binding holds until an account transition begins; after it
// only a pair taken at the new generation is current.
TEST_F(EinmalBesitz, AnAccountTransitionEndsTheBindingOfTheRecording) {
  auto c = bauen_mit();
  auto& bruecke = *c->window()->backend();
  c->_aufnahme_besitz_einfrieren();
  c->_preview_recording_bind();
  EXPECT_EQ(c->_ausgabe_context_holen(), (diktat::AusgabeKontext{.besitzer = "local", .generation = 0}));
  EXPECT_EQ(c->_aufnahme_besitzer(), "local");
  // Without a journal entry the rescue takes the recording's frozen owner.
  EXPECT_EQ(c->_rettung_owner("unbekannt"), "local");
  EXPECT_TRUE(c->_ausgabe_konto_gueltig());
  EXPECT_TRUE(c->_ausgabe_konto_gueltig(std::nullopt, true));
  bruecke.begin_account_transition();
  EXPECT_FALSE(c->_ausgabe_konto_gueltig());
  bruecke.end_account_transition();
  EXPECT_FALSE(c->_ausgabe_konto_gueltig(std::nullopt, true));
  EXPECT_TRUE(c->_ausgabe_konto_gueltig(diktat::AusgabeKontext{.besitzer = "local", .generation = 1}, true));
  // A binding the recording start could not make matches nothing on disk.
  EXPECT_FALSE(c->_ausgabe_konto_gueltig(diktat::AusgabeKontext{.besitzer = "", .generation = -1}));
}

// A worker keeps the owner it bound: a newer dictation or an ended one makes
// its own checks fail, while an explicit current pair still holds.
TEST_F(EinmalBesitz, AWorkerBoundToAnOlderDictationOutputsNothing) {
  auto c = bauen_mit();
  c->_aufnahme_besitz_einfrieren();
  c->_preview_recording_bind();
  auto lauf = c->_diktatlauf_beginnen();
  c->_ausgabe_snapshot_binden();
  EXPECT_TRUE(c->_ausgabe_konto_gueltig());
  lauf->flugschreiber->beende("D-000");
  EXPECT_FALSE(c->_ausgabe_konto_gueltig());
  EXPECT_TRUE(c->_ausgabe_konto_gueltig(std::nullopt, false, true));
  c->_ausgabe_snapshot_binden();
  c->_diktatlauf_beginnen();
  EXPECT_FALSE(c->_ausgabe_konto_gueltig(std::nullopt, false, true));
  EXPECT_TRUE(c->_ausgabe_konto_gueltig(diktat::AusgabeKontext{.besitzer = "local", .generation = 0}));
}

// The partial store is joined as stored, trimmed at both ends, and goes into
// the history once.
TEST_F(EinmalBesitz, ThePartialTextIsSavedOnce) {
  auto c = bauen_mit();
  auto lauf = c->_diktatlauf_beginnen();
  EXPECT_EQ(c->_teiltext_retten(), 0);
  lauf->teil_erkannt.set({"  \n", "\t"});
  EXPECT_EQ(c->_teiltext_retten(), 0);
  EXPECT_FALSE(lauf->verlauf_gesichert.load());
  lauf->teil_erkannt.set({" Erster Teil,", " zweiter Teil. "});
  EXPECT_EQ(c->_teiltext_retten(), 4);
  EXPECT_TRUE(lauf->verlauf_gesichert.load());
  EXPECT_EQ(c->_teiltext_retten(), 4);
  EXPECT_EQ(vorkommen(log(), "teilrettung: 4 Woerter aus 2 Stueck(en) in den Verlauf gerettet"), 1u);
}

// The partial store holds the pieces as recognised: a blocked word is left
// out before the text reaches the history, as the stage does for a delivery.
TEST_F(EinmalBesitz, APartialTextPassesTheBlockwordStage) {
  woerterbuch = dictionary::Record{{"blockwords", {"mist"}}};
  auto c = bauen_mit([](config::Config& cfg) {
    cfg.set("cleanup", {{"blockwords_enabled", true}, {"blockwords_mode", "omit"}});
  });
  auto lauf = c->_diktatlauf_beginnen();
  lauf->teil_erkannt.set({"So ein Mist,", " wirklich."});
  EXPECT_EQ(c->_teiltext_retten(), 3);
  const auto eintraege = c->history().items();
  ASSERT_EQ(eintraege.size(), 1u);
  EXPECT_EQ(eintraege[0]["text"], "So ein, wirklich.");
}

// A history that refuses the record leaves the partial text unclaimed: no
// words are reported as saved and the mark stays unset.
TEST_F(EinmalBesitz, ARefusedPartialTextIsNeverClaimedAsSaved) {
  b.history = [] { return std::make_unique<history::History>([] { return 0.0; }); };
  auto c = bauen_mit();
  auto lauf = c->_diktatlauf_beginnen();
  lauf->teil_erkannt.set({"Erster Teil."});
  EXPECT_EQ(c->_teiltext_retten(), 0);
  EXPECT_FALSE(lauf->verlauf_gesichert.load());
  EXPECT_EQ(vorkommen(log(), "teilrettung:"), 0u);
}

// A failure after recognition keeps what was recognised: its words come
// first in the message, and the audio is rescued as safe to retry, since
// nothing was typed.
TEST_F(EinmalBesitz, AFailureBeforeTheDeliveryKeepsTheRecognisedText) {
  int fragen = 0;
  b.legal_guard = [&] { return ++fragen == 1; };  // the terms withdrawn during the dictation
  auto c = bauen_mit();
  erkenner->antwort = [] { return std::string("Drei kurze Worte."); };
  const auto lauf = diktiere(*c);
  EXPECT_EQ(desk->text_of(feld), "");
  EXPECT_TRUE(lauf->verlauf_gesichert.load());
  ASSERT_EQ(fehler.size(), 1u);
  EXPECT_EQ(fehler[0].rfind(fenster::teil_im_verlauf_text(3), 0), 0u) << fehler[0];
  ASSERT_TRUE(lauf->diktat_rettung.get());
  EXPECT_FALSE(lauf->ausgabeversuch.load());
}

// A local owner cannot take the private preview: it ends as D-108 without
// recognising anything.
TEST_F(EinmalBesitz, TheVoiceBoundaryPreviewOfALocalOwnerRecognisesNothing) {
  auto c = bauen_mit();
  c->_aufnahme_besitz_einfrieren();
  c->_preview_recording_bind();
  auto lauf = c->_diktatlauf_beginnen();
  c->_ausgabe_snapshot_binden();
  c->_stimmgrenzfall_vorschau(testing_ctl::stimme(1.0), 1.0);
  EXPECT_EQ(erkenner->aufrufe, 0);
  EXPECT_EQ(lauf->flugschreiber->code(), std::optional<std::string>("D-108"));
  EXPECT_EQ(lauf->diktat_code.get(), std::optional<std::string>("D-108"));
  EXPECT_EQ(zustaende, std::vector<std::string>{"idle"});
}

// An account change while the engine recognises ends the dictation quietly
// for the old account, whether the engine answers or fails after it: nothing
// typed, nothing shown, and the journal entry closed, so that its watchdog has
// no dead worker to report to the account now signed in.
TEST_F(EinmalBesitz, AnAccountChangeDuringRecognitionEndsTheDictationQuietly) {
  diktat_journal::JOURNAL().setze_rettung(diktat_journal::echte_rettung());
  for (const bool scheitert : {false, true}) {
    SCOPED_TRACE(scheitert ? "the engine fails after the change" : "the engine answers after the change");
    fehler.clear();
    zustaende.clear();
    auto c = bauen_mit();
    auto& bruecke = *c->window()->backend();
    erkenner->antwort = [&]() -> std::string {
      bruecke.begin_account_transition();
      if (scheitert) throw std::runtime_error("Server weg");
      return "Hallo Welt.";
    };
    c->_aufnahme_besitz_einfrieren();
    c->_preview_recording_bind();
    auto lauf = c->_diktatlauf_beginnen();
    const std::string kennung =
        diktat_journal::JOURNAL().beginnen({.dauer_s = 3.0, .quelle = "mikrofon", .owner_key = "local", .speech_started_at = {}});
    lauf->flugschreiber->setze_kennung(kennung);

    c->_transcribe_and_insert(testing_ctl::stimme(3.0), 3.0, {});

    EXPECT_FALSE(diktat_journal::JOURNAL().offen(kennung));
    EXPECT_EQ(diktat_journal::JOURNAL().eintrag(kennung)->code, "D-603");
    EXPECT_TRUE(lauf->flugschreiber->beendet());
    EXPECT_EQ(desk->text_of(feld), "");
    EXPECT_TRUE(fehler.empty());
    EXPECT_EQ(std::count(zustaende.begin(), zustaende.end(), "error"), 0);
    // The watchdog's verdict on it, were one still to come, stays quiet too.
    c->_diktat_waechter_fehler(kennung, diktat_journal::TOT);
    EXPECT_TRUE(fehler.empty());
    bruecke.end_account_transition();
  }
}

// The watchdog's verdict on a run whose account changed while its worker was
// still out (gone or overdue) ends the run as quietly as the worker would
// have: no notice, no pill, no card for the account now signed in, the
// journal entry closed and the audio kept under its owner. Without the
// change the same verdict is shown.
TEST_F(EinmalBesitz, TheWatchdogsVerdictAfterAnAccountChangeIsQuiet) {
  diktat_journal::JOURNAL().setze_rettung(diktat_journal::echte_rettung());
  for (const std::string_view urteil : {diktat_journal::TOT, diktat_journal::FRIST}) {
    for (const bool wechsel : {false, true}) {
      SCOPED_TRACE(std::string(urteil) + (wechsel ? " after an account change" : " without a change"));
      fehler.clear();
      auto c = bauen_mit();
      int pillen = 0;
      QObject::connect(c.get(), &controller::Controller::sig_diktat_fehler, c.get(),
                       [&](const QString&, const QString&, bool) { ++pillen; }, Qt::DirectConnection);
      auto& bruecke = *c->window()->backend();
      c->_aufnahme_besitz_einfrieren();
      c->_preview_recording_bind();
      auto lauf = c->_diktatlauf_beginnen();
      const std::string kennung = diktat_journal::JOURNAL().beginnen(
          {.dauer_s = 3.0, .quelle = "mikrofon", .owner_key = "local", .speech_started_at = {}});
      lauf->flugschreiber->setze_kennung(kennung);
      diktat_journal::JOURNAL().sichern(kennung, std::make_shared<const std::vector<float>>(48000, 0.1f), 16000);
      const std::size_t gerettet_vorher = rettung::alle().size();
      if (wechsel) bruecke.begin_account_transition();

      c->_diktat_waechter_fehler(kennung, urteil);

      EXPECT_FALSE(diktat_journal::JOURNAL().offen(kennung));
      EXPECT_TRUE(lauf->flugschreiber->beendet());
      EXPECT_EQ(fehler.size(), wechsel ? 0u : 1u);
      EXPECT_EQ(pillen, wechsel ? 0 : 1);
      EXPECT_EQ(c->letzte_rettung().has_value(), !wechsel) << "no card about the old account's take";
      const auto gerettet = rettung::alle();
      ASSERT_EQ(gerettet.size(), gerettet_vorher + 1) << "the audio is kept either way";
      for (const auto& e : gerettet) EXPECT_EQ(e.owner_key, "local");
      if (wechsel) bruecke.end_account_transition();
    }
  }
}

}  // namespace
}  // namespace quorvel::start
