// The account service comes back as a later release whose terms are newer
// than the ones the user accepted: at the next start the legal mask stands
// again, no dictation reaches another program until the new terms are
// accepted (nothing spoken meanwhile is lost), its acceptance stores a new
// proof, and dictation goes on.
#include <gtest/gtest.h>

#include "platform/x11/x11_windows.h"
#include "welt.h"

namespace quorvel::testing::e2e {
namespace {

using NeueFassung = Welt;

TEST_F(NeueFassung, NewerTermsBringTheMaskBackAndDictationWaitsForTheirAcceptance) {
  ASSERT_TRUE(programm_starten()) << programm_->ausgabe();
  // The sign-in takes the new account through its set-up as a user does on
  // the first day: the next start shows the main window, not the welcome
  // window.
  ASSERT_NO_FATAL_FAILURE(anmelden_und_annehmen("fassung@example.org"));
  ASSERT_FALSE(tisch_->finden(programm_pid(), Rolle::Knopf, "Weiter"));
  const std::string alter_beweis = beweis();
  ASSERT_NO_FATAL_FAILURE(neue_fassung_veroeffentlichen());
  const int pid = programm_pid();
  ASSERT_TRUE(wait_until([&] { return tisch_->finden(pid, Rolle::Knopf, "Bestätigen").has_value(); }, FRIST))
      << "the mask did not come back\n" << tisch_->zeigen(pid);

  EXPECT_FALSE(tisch_->finden(pid, Rolle::Knopf, "Weiter")) << "the welcome window stands again";

  // Spoken while the mask stands: the recording runs, but nothing is typed;
  // the dictation ends once with the refusal and its audio is kept.
  ASSERT_NO_FATAL_FAILURE(sprechen("zeile"));
  ASSERT_TRUE(wait_until(
      [&] {
        const auto d = diktate();
        return d.size() == 1 && !d.back().enden.empty();
      },
      FRIST))
      << lesen(daten() / "quorvel.log");
  EXPECT_EQ(diktate().back().codes, std::vector<std::string>{"D-902"});
  EXPECT_FALSE(rettungen().empty()) << "the refused recording is not kept";
  EXPECT_EQ(ziel_->text("zeile"), "");
  EXPECT_TRUE(wait_until([&] { return tisch_->keine_taste_unten(); }, FRIST)) << "held: " << tisch_->unten();
  EXPECT_EQ(beweis(), alter_beweis);

  ASSERT_NO_FATAL_FAILURE(annehmen());
  EXPECT_NE(beweis(), alter_beweis);
  const std::size_t vorher = diktate().size();
  ASSERT_NO_FATAL_FAILURE(diktieren("zeile"));
  ASSERT_TRUE(wait_until(
      [&] {
        const auto d = diktate();
        return d.size() > vorher && !d.back().enden.empty();
      },
      FRIST));
  EXPECT_EQ(diktate().back().codes, std::vector<std::string>{"D-000"});
  EXPECT_NE(ziel_->text("zeile"), "");
  EXPECT_TRUE(tisch_->keine_taste_unten());
}

}  // namespace
}  // namespace quorvel::testing::e2e
