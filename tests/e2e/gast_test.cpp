// A new user who starts without an account: the sign-in view from the main
// window's entry, the start as a guest there, the terms accepted in the
// legal mask, then the first dictation into another program, end to end on
// real parts only.
#include <gtest/gtest.h>

#include "account/account.h"
#include "account/legal_acceptance.h"
#include "account/signatur_ring.h"
#include "welt.h"

namespace quorvel::testing::e2e {
namespace {

class Gast : public Welt {};

TEST_F(Gast, ANewUserContinuesAsAGuestAcceptsTheTermsAndDictatesIntoAnotherProgram) {
  ASSERT_TRUE(programm_starten()) << programm_->ausgabe();
  const int pid = programm_pid();
  const std::string ohne_konto = "Ohne Konto fortfahren";
  EXPECT_FALSE(tisch_->finden(pid, Rolle::Knopf, ohne_konto)) << "no sign-in gate at the start";

  ASSERT_TRUE(tisch_->klicken(pid, Rolle::Knopf, "Anmelden")) << "the window's sign-in entry";
  // A click that lands while the window is still coming up changes nothing;
  // a user clicks again.
  ASSERT_TRUE(wait_until(
      [&] {
        if (tisch_->finden(pid, Rolle::Knopf, ohne_konto)) return true;
        if (!tisch_->klicken(pid, Rolle::Knopf, "Anmelden")) return false;
        return wait_until([&] { return tisch_->finden(pid, Rolle::Knopf, ohne_konto).has_value(); },
                          std::chrono::seconds(5));
      },
      FRIST))
      << tisch_->zeigen(pid);
  ASSERT_TRUE(tisch_->klicken(pid, Rolle::Knopf, ohne_konto)) << tisch_->zeigen(pid);
  // The view closes once the guest is signed in.
  ASSERT_TRUE(wait_until([&] { return !tisch_->finden(pid, Rolle::Knopf, ohne_konto); }, FRIST))
      << tisch_->zeigen(pid);
  signatur_ring::setze_schluessel({dienst_->schluessel()});
  const account::AccountState gast = account::load_state();
  ASSERT_TRUE(gast.is_logged_in());
  EXPECT_TRUE(gast.ist_gast()) << gast.email;

  ASSERT_NO_FATAL_FAILURE(annehmen());
  EXPECT_TRUE(account::legal_acceptance::local_access_allowed());

  ASSERT_NO_FATAL_FAILURE(erstes_diktat_pruefen(gast.email));
}

}  // namespace
}  // namespace quorvel::testing::e2e
