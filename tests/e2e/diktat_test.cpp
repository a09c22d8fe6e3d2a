// The first dictation of a new user, end to end on real parts only: signed up
// and signed in on the account service, the terms accepted in the legal mask,
// spoken into the simulated microphone and typed into another program.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "account/account.h"
#include "account/konto_stand.h"
#include "account/legal_acceptance.h"
#include "account/signatur_ring.h"
#include "erwartung.h"
#include "records/history/history.h"
#include "welt.h"

namespace quorvel::testing::e2e {
namespace {

using nlohmann::json;

// Consecutive repeats of one state count once.
std::vector<std::string> folge(std::vector<std::string> z) {
  z.erase(std::unique(z.begin(), z.end()), z.end());
  return z;
}

class ErstesDiktat : public Welt {};

TEST_F(ErstesDiktat, ANewUserSignsUpAcceptsTheTermsAndDictatesIntoAnotherProgram) {
  ASSERT_TRUE(programm_starten()) << programm_->ausgabe();
  const int pid = programm_pid();
  // No gate at the start: no sign-in dialog, no legal mask.
  EXPECT_FALSE(tisch_->finden(pid, Rolle::Knopf, "Registrieren"));
  EXPECT_FALSE(tisch_->finden(pid, Rolle::Knopf, "Bestätigen"));

  ASSERT_NO_FATAL_FAILURE(anmelden_und_annehmen("erste.nutzerin@example.org"));
  // The stored proof passes the program's own check under the service's key.
  signatur_ring::setze_schluessel({dienst_->schluessel()});
  EXPECT_TRUE(account::legal_acceptance::local_access_allowed());

  ASSERT_EQ(ziel_->ask("copy"), "ok");
  const std::string bild = ziel_->ask("clipboard image/png").value_or("");
  const std::string text = ziel_->ask("clipboard text/plain").value_or("");
  ASSERT_FALSE(bild.empty());

  ASSERT_NO_FATAL_FAILURE(diktieren("zeile"));
  const auto antworten = rohantworten();
  if (antworten.empty()) {
    for (const auto& d : diktate()) ADD_FAILURE() << "journal: " << ::testing::PrintToString(d.zustaende) << " "
                                                  << ::testing::PrintToString(d.codes);
  }
  ASSERT_FALSE(antworten.empty()) << "the engine never answered; the pill: " << ::testing::PrintToString(pillenzustaende())
                                  << "\n" << lesen(daten() / "quorvel.log");
  const std::string soll = erwartet(json::parse(antworten.back()), aufgenommen(clip_, clip_sekunden_ + NACHLAUF_S));
  ASSERT_FALSE(soll.empty()) << antworten.back();
  EXPECT_TRUE(wait_until([&] { return ziel_->text("zeile") == soll; }, FRIST))
      << "typed: " << ziel_->text("zeile") << "\nexpected: " << soll;

  EXPECT_EQ(folge(pillenzustaende()), (std::vector<std::string>{"listening", "transcribing", "inserting", "done", "idle"}));
  const auto eintraege = diktate();
  ASSERT_EQ(eintraege.size(), 1u);
  EXPECT_EQ(eintraege.front().enden, std::vector<std::string>{"zugestellt"});
  EXPECT_EQ(eintraege.front().codes, std::vector<std::string>{"D-000"});
  EXPECT_TRUE(tisch_->keine_taste_unten());
  EXPECT_EQ(ziel_->ask("clipboard image/png"), bild);
  EXPECT_EQ(ziel_->ask("clipboard text/plain"), text);
  EXPECT_TRUE(rettungen().empty());

  programm_beenden();
  // The history of the signed-in account holds the text.
  history::History verlauf;
  verlauf.set_account(account::account_key("erste.nutzerin@example.org"));
  const auto gespeichert = verlauf.items();
  ASSERT_EQ(gespeichert.size(), 1u);
  EXPECT_EQ(gespeichert.front().value("text", ""), soll);

  const auto konto = account::load_state();
  const std::string log = lesen(daten() / "quorvel.log");
  EXPECT_EQ(log.find(soll), std::string::npos) << "the log holds the dictated text";
  for (const std::string& token : {konto.access_token, konto.refresh_token}) {
    ASSERT_FALSE(token.empty());
    EXPECT_EQ(log.find(token), std::string::npos) << "the log holds a token";
  }
}

}  // namespace
}  // namespace quorvel::testing::e2e
