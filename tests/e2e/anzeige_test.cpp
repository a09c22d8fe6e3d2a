// The display goes away while the text is being typed: the program cannot
// go on, but what was spoken is on disk before the first character went
// out, so the next start has it.
#include <gtest/gtest.h>

#include "account/account.h"
#include "account/konto_stand.h"
#include "erwartung.h"
#include "platform/x11/x11_windows.h"
#include "records/history/history.h"
#include "welt.h"

namespace quorvel::testing::e2e {
namespace {

using AnzeigeWeg = Welt;

TEST_F(AnzeigeWeg, TheDisplayLostMidDeliveryLeavesTheDictationInTheHistory) {
  einstellen({{"ausgabeweg", "tippen"}, {"inject_method", "type"}, {"stream_inject", "off"}});
  ASSERT_TRUE(programm_starten()) << programm_->ausgabe();
  ASSERT_NO_FATAL_FAILURE(anmelden_und_annehmen("anzeige@example.org"));
  const int pid = programm_pid();

  // Typing key by key takes its time: the connection is cut as soon as the
  // first characters arrived (or, on a slow run, after the last one).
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
  EXPECT_TRUE(soll.starts_with(ziel_->text("zeile"))) << ziel_->text("zeile") << "\nexpected: " << soll;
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
