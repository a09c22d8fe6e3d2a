// The display goes away while the text is being typed: the program cannot
// go on, but what was spoken is on disk before the first character went
// out, so the next start has it.
#include <gtest/gtest.h>

#include <fstream>

#include "account/account.h"
#include "account/konto_stand.h"
#include "erwartung.h"
#include "platform/audio_simulated.h"
#include "platform/process.h"
#include "platform/x11/x11_windows.h"
#include "records/history/history.h"
#include "welt.h"

namespace quorvel::testing::e2e {
namespace {

using AnzeigeWeg = Welt;

TEST_F(AnzeigeWeg, TheDisplayLostMidDeliveryLeavesTheDictationInTheHistory) {
  einstellen({{"ausgabeweg", "tippen"},
              {"inject_method", "type"},
              {"stream_inject", "off"},
              {"mitlaufen", false},
              {"live_preview", false}});
  // A long dictation, spoken and answered as the same text, typed key by
  // key: the connection is cut as soon as the first characters arrived,
  // while most are still to come.
  const std::string lang =
      "Die Fähre über den Fluss fährt jeden Morgen um sieben, und wer sie verpasst, wartet am Ufer. "
      "Im Garten hinter dem Haus blühen die Rosen schon seit dem Anfang des Monats in allen Farben. "
      "Der Zug nach Norden hatte heute zwanzig Minuten Verspätung wegen einer Störung am Stellwerk. "
      "Meine Großmutter backt an jedem Sonntag einen Kuchen mit Äpfeln aus dem eigenen Obstgarten.";
  clip_ = arbeit_ / "lang.wav";
  const auto gesprochen =
      platform::run_process({"/usr/bin/espeak-ng", {"-v", "de", "-w", clip_.string(), lang}, {}, std::chrono::seconds(60)});
  ASSERT_TRUE(gesprochen.ok() && gesprochen.value.exit_code == 0) << gesprochen.value.err;
  const auto quelle = platform::audio::SimQuelle::aus_wav(clip_);
  clip_sekunden_ = static_cast<double>(quelle.wav.size()) / quelle.wav_kanaele / quelle.wav_rate;
  const fs::path antwort = arbeit_ / "antwort.txt";
  std::ofstream(antwort, std::ios::binary) << lang;
  umgebung_dazu_.emplace_back("QUORVEL_TEST_ANTWORT", antwort.string());
  ASSERT_TRUE(programm_starten()) << programm_->ausgabe();
  umgebung_dazu_.clear();
  ASSERT_NO_FATAL_FAILURE(anmelden_und_annehmen("anzeige@example.org"));
  const int pid = programm_pid();

  ASSERT_NO_FATAL_FAILURE(sprechen("zeile"));
  ASSERT_TRUE(wait_until([&] { return !ziel_->text("zeile").empty(); }, FRIST)) << lesen(daten() / "quorvel.log");
  ASSERT_TRUE(tisch_->verbindung_kappen(pid));
  // Cut off from its display, the program ends.
  const auto ende = programm_->warten(FRIST);
  ASSERT_TRUE(ende.has_value()) << "the program still runs without its display";
  EXPECT_NE(*ende, 0);

  const auto antworten = rohantworten();
  ASSERT_FALSE(antworten.empty()) << "the engine never answered";
  const std::string soll =
      erwartet(nlohmann::json::parse(antworten.back()), aufgenommen(clip_, clip_sekunden_ + NACHLAUF_S));
  const std::string angekommen = ziel_->text("zeile");
  EXPECT_FALSE(angekommen.empty());
  EXPECT_LT(angekommen.size(), soll.size()) << "the cut came after the last character";
  EXPECT_TRUE(soll.starts_with(angekommen)) << angekommen << "\nexpected: " << soll;
  programm_beenden();
  history::History verlauf;
  verlauf.set_account(account::account_key("anzeige@example.org"));
  const auto gespeichert = verlauf.items();
  ASSERT_EQ(gespeichert.size(), 1u);
  EXPECT_EQ(gespeichert.front().value("text", ""), soll);

  // The next start comes up and ends the open dictation once.
  ASSERT_TRUE(programm_starten()) << programm_->ausgabe();
  ASSERT_TRUE(wait_until(
      [&] {
        const auto d = diktate();
        return d.size() == 1 && !d.front().enden.empty();
      },
      FRIST))
      << lesen(daten() / "quorvel.log");
  EXPECT_EQ(diktate().front().enden.size(), 1u);
  EXPECT_TRUE(tisch_->keine_taste_unten());
}

}  // namespace
}  // namespace quorvel::testing::e2e
