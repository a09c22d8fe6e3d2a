// What a new user sees of the real program on a desktop with a window
// manager and no tray area: a main window with its caption controls and a
// page that says how to dictate, which follows the model and names the
// missing sign-in, and a close button that ends the program.
#include <gtest/gtest.h>

#include <string>

#include "welt.h"

namespace quorvel::testing::e2e {
namespace {

using ErsterStart = Welt;

bool zeigt(Schreibtisch& tisch, int pid, const std::string& text) { return tisch.zeigen(pid).find(text) != std::string::npos; }

TEST_F(ErsterStart, TheWindowSaysHowToDictateAndItsCloseButtonEndsTheProgram) {
  ASSERT_TRUE(programm_starten()) << programm_->ausgabe();
  const int pid = programm_pid();
  ASSERT_TRUE(wait_until([&] { return zeigt(*tisch_, pid, "So diktieren Sie"); }, FRIST)) << tisch_->zeigen(pid);
  EXPECT_TRUE(zeigt(*tisch_, pid, "Halten Sie left windows+left alt gedrückt")) << tisch_->zeigen(pid);
  EXPECT_TRUE(zeigt(*tisch_, pid, "left windows+space schaltet das freihändige Diktat")) << tisch_->zeigen(pid);
  EXPECT_TRUE(zeigt(*tisch_, pid, "Zum Diktieren melden Sie sich bitte an")) << tisch_->zeigen(pid);
  // The settings name the test model: once it is loaded, the page says so.
  EXPECT_TRUE(wait_until([&] { return zeigt(*tisch_, pid, "Das Sprachmodell ist bereit."); }, FRIST))
      << tisch_->zeigen(pid);
  for (const char* knopf : {"Minimieren", "Maximieren", "Beenden"}) {
    EXPECT_TRUE(tisch_->finden(pid, Rolle::Knopf, knopf).has_value()) << knopf << "\n" << tisch_->zeigen(pid);
  }

  // Without a tray nothing else could end it: the close button does.
  ASSERT_TRUE(tisch_->klicken(pid, Rolle::Knopf, "Beenden")) << tisch_->zeigen(pid);
  const auto ende = programm_->warten(FRIST);
  ASSERT_TRUE(ende.has_value()) << "the program still runs\n" << tisch_->zeigen(pid);
  EXPECT_EQ(*ende, 0);
}

}  // namespace
}  // namespace quorvel::testing::e2e
