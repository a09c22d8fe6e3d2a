// The first dictation of a new user, end to end on real parts only: signed up
// and signed in on the account service, the terms accepted in the legal mask,
// spoken into the simulated microphone and typed into another program.
#include <gtest/gtest.h>

#include "account/legal_acceptance.h"
#include "account/signatur_ring.h"
#include "welt.h"

namespace quorvel::testing::e2e {
namespace {

class ErstesDiktat : public Welt {};

TEST_F(ErstesDiktat, ANewUserSignsUpAcceptsTheTermsAndDictatesIntoAnotherProgram) {
  ASSERT_TRUE(programm_starten()) << programm_->ausgabe();
  const int pid = programm_pid();
  // No gate at the start: no sign-in dialog, no legal mask.
  EXPECT_FALSE(tisch_->finden(pid, Rolle::Knopf, "Registrieren"));
  EXPECT_FALSE(tisch_->finden(pid, Rolle::Knopf, "Bestätigen"));

  ASSERT_NO_FATAL_FAILURE(anmelden_und_annehmen("erste.nutzerin@example.org"));
  // A new account on this computer went through the set-up in the welcome
  // window, step by step, before its first dictation.
  EXPECT_TRUE(einrichtung_fertig());
  // The stored proof passes the program's own check under the service's key.
  signatur_ring::setze_schluessel({dienst_->schluessel()});
  EXPECT_TRUE(account::legal_acceptance::local_access_allowed());

  ASSERT_NO_FATAL_FAILURE(erstes_diktat_pruefen("erste.nutzerin@example.org"));
}

}  // namespace
}  // namespace quorvel::testing::e2e
