#include "account/profil.h"

#include <gtest/gtest.h>

#include <future>
#include <string>

#include "account/gast_aufbewahrung.h"
#include "account/rechtsstand_sperre.h"
#include "konto_ops_fixture.h"

namespace quorvel::testing {
namespace {

using account::Json;

Json fehlschlag(bool auth) {
  return {{"ok", false},        {"auth", auth},        {"handle", ""},
          {"onboarded", false}, {"settings", nullptr}, {"settings_updated_at", 0}};
}

class Profil : public KontoOpsTest {
 protected:
  void SetUp() override {
    KontoOpsTest::SetUp();
    anmelden("anna");
  }
  void TearDown() override {
    account::rechtsstand_sperre::freigeben();
    account::gast_aufbewahrung::vergessen();
    KontoOpsTest::TearDown();
  }
  // A /me answer with a statistics block and a guest-retention notice.
  static Json me(Json mehr) {
    Json body{{"stats", {{"words_total", 500}}},
              {"gast", true},
              {"gast_aufbewahrung", {{"inaktiv_tage", 30}, {"frist_tage", 7}, {"rueckkehr_at", 0}}}};
    body.update(mehr);
    return body;
  }
};

TEST_F(Profil, ASnapshotGivesNameSettingsAndStampAndTakesTheStatisticsOver) {
  skript("/me", {{200, me({{"handle", "  Anna  "},
                           {"onboarded", 1},
                           {"settings", {{"sprache", "de"}}},
                           {"settings_updated_at", " 1700000000 "}})}});
  const Json r = account::server_me();
  EXPECT_EQ(r, (Json{{"ok", true},
                     {"auth", true},
                     {"handle", "Anna"},
                     {"onboarded", true},
                     {"settings", {{"sprache", "de"}}},
                     {"settings_updated_at", 1700000000}}));
  EXPECT_EQ(account::load_state().srv_words_total, 500);
  EXPECT_FALSE(account::gast_aufbewahrung::stand().empty());
}

TEST_F(Profil, SettingsThatAreNoObjectAreNoneAndAStampThatIsNoNumberFailsAfterTheStatistics) {
  skript("/me", {{200, {{"handle", nullptr}, {"settings", {1, 2}}, {"settings_updated_at", 12.9}}},
                 {200, me({{"settings", "x"}, {"settings_updated_at", "gestern"}})}});
  const Json a = account::server_me();
  EXPECT_EQ(a["ok"], true);
  EXPECT_EQ(a["handle"], "");
  EXPECT_EQ(a["settings"], nullptr);
  EXPECT_EQ(a["settings_updated_at"], 12);
  EXPECT_EQ(account::server_me(), fehlschlag(true));
  EXPECT_EQ(account::load_state().srv_words_total, 500);
}

TEST_F(Profil, FailuresTellADeadSessionFromAMissingAnswer) {
  skript("/me", {{401}, {500}, {500}, {500}});
  EXPECT_EQ(account::server_me(), fehlschlag(false));
  EXPECT_EQ(account::server_me(), fehlschlag(true));
  account::setze_basis(ohne_server());
  EXPECT_EQ(account::server_me(), fehlschlag(true));
  account::AccountState abgelehnt = account::load_state();
  abgelehnt.session_rejected = true;  // refused locally with 401: as dead as the server's
  account::save_state(abgelehnt);
  EXPECT_EQ(account::server_me(), fehlschlag(false));
  account::save_state(account::AccountState{});
  EXPECT_EQ(account::server_me(), fehlschlag(true));
}

TEST_F(Profil, AnAnswerArrivingAfterAnotherAccountSignedInTakesNothingOver) {
  fake.anhalten();
  skript("/me", {{200, me({{"handle", "anna"}})}});
  auto antwort = std::async(std::launch::async, [] { return account::server_me(); });
  ASSERT_TRUE(fake.warte_auf(1));
  const account::AccountState bert = anmelden("bert");
  fake.loslassen();
  EXPECT_EQ(antwort.get(), (Json{{"ok", false}, {"auth", true}}));
  EXPECT_EQ(account::load_state(), bert);
  EXPECT_TRUE(account::gast_aufbewahrung::stand().empty());
}

TEST_F(Profil, UploadsSendTheirBodiesAndTheLegalLockHoldsAllButTheOnboardingMark) {
  skript("/settings", {{200}});
  skript("/avatar/wahl", {{200}});
  skript("/onboarded", {{200}, {403, {{"code", "legal_acceptance_required"}}}});
  EXPECT_TRUE(account::push_settings(nullptr, 1700000000));
  EXPECT_TRUE(account::push_avatar_wahl({{"figur", "fuchs"}, {"abzeichen", {"a", "b", "c"}}}));
  EXPECT_TRUE(account::mark_onboarded());
  EXPECT_EQ(bodies("/settings").at(0), (Json{{"settings", Json::object()}, {"updated_at", 1700000000}}));
  EXPECT_EQ(bodies("/avatar/wahl").at(0), (Json{{"figur", "fuchs"}, {"abzeichen", {"a", "b", "c"}}}));
  EXPECT_EQ(bodies("/onboarded").at(0), Json::object());
  account::rechtsstand_sperre::sperren();
  EXPECT_FALSE(account::push_settings({{"a", 1}}, 1));
  EXPECT_FALSE(account::push_avatar_wahl({}));
  EXPECT_FALSE(account::mark_onboarded());
  EXPECT_EQ(bodies("/settings").size(), 1U);
  EXPECT_EQ(bodies("/avatar/wahl").size(), 1U);
  EXPECT_EQ(bodies("/onboarded").size(), 2U);
  account::rechtsstand_sperre::freigeben();
  account::setze_basis(ohne_server());
  EXPECT_FALSE(account::push_settings({}, 1));
  EXPECT_FALSE(account::mark_onboarded());
}

}  // namespace
}  // namespace quorvel::testing
