#include <gtest/gtest.h>

#include <string>

#include "controller_fixture.h"
#include "core/erststart.h"
#include "core/version.h"
#include "fake_server/konto_server.h"
#include "update/update_bericht.h"

namespace quorvel::start::testing_ctl {
namespace {

using Json = nlohmann::ordered_json;

// The outcome of the last install attempt, found at start, reaches the
// account server of our own on 127.0.0.1 for a signed-in user.
class UpdateBerichtStart : public ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    update_bericht::setze_server(server.basis());
    b.konto_laden = [] { return Json{{"email", "a@b.c"}, {"access_token", "tok-9"}, {"refresh_token", "r-9"}}; };
  }
  void TearDown() override {
    c.reset();
    update_bericht::setze_server("");
    ControllerFixture::TearDown();
  }
  // One start of this version after the old one noted `ziel`.
  controller::Controller& start_nach(const std::string& ziel, Json mehr = Json::object()) {
    mehr[erststart::K_UPDATE_NOTIZ] = ziel;
    mehr[erststart::K_LETZTE_VERSION] = "1.0.60";
    c = bauen(std::make_unique<config::Config>(mehr));
    c->berichte_abwarten();
    return *c;
  }

  testing::FakeKontoServer server;
  std::unique_ptr<controller::Controller> c;
};

TEST_F(UpdateBerichtStart, TheOldVersionStartingAgainReportsTheFailedInstallAndCountsIt) {
  start_nach("9.0.0");
  auto anfragen = server.anfragen();
  ASSERT_EQ(anfragen.size(), 1u);
  EXPECT_EQ(anfragen[0].body, (nlohmann::json{{"ergebnis", "fehlgeschlagen"},
                                              {"von", version::VERSION},
                                              {"nach", "9.0.0"},
                                              {"code", "installation"},
                                              {"richtlinie", ""}}));
  EXPECT_EQ(anfragen[0].authorization, "Bearer tok-9");
  EXPECT_EQ(c->config().get(erststart::K_UPDATE_NOTIZ, ""), "") << "the start rules cleared the note after it";
  EXPECT_EQ(update_bericht::fehlversuche(c->config(), "9.0.0"), 1);

  // The next attempt fails as well: counted again, reported again a day on.
  Json weiter = c->config().kopie();
  c.reset();
  weiter[update_bericht::GESENDET] = Json::object();
  start_nach("9.0.0", weiter);
  EXPECT_EQ(update_bericht::fehlversuche(c->config(), "9.0.0"), 2);
  EXPECT_EQ(server.anfragen().size(), 2u);
}

TEST_F(UpdateBerichtStart, TheNewVersionReportsItsInstallAndClearsTheFailures) {
  start_nach(version::VERSION, Json{{update_bericht::FEHLVERSUCHE, {{"ziel", version::VERSION}, {"anzahl", 1}}}});
  const auto anfragen = server.anfragen();
  ASSERT_EQ(anfragen.size(), 1u);
  EXPECT_EQ(anfragen[0].body["ergebnis"], "installiert");
  EXPECT_EQ(anfragen[0].body["code"], "");
  EXPECT_EQ(c->config().get(update_bericht::FEHLVERSUCHE, Json()), Json::object());
}

// A start that has nothing to do with an update sends nothing; a server
// that refuses never stops the start.
TEST_F(UpdateBerichtStart, NothingToReportOrARefusingServerLeavesTheStartAlone) {
  start_nach("");
  EXPECT_TRUE(server.anfragen().empty());
  c.reset();
  server.antworten({"500"});
  start_nach("9.0.0");
  EXPECT_EQ(server.anfragen().size(), 1u);
  EXPECT_EQ(c->config().get(update_bericht::GESENDET, Json::object()), Json::object()) << "not accepted";
}

// The updater's own events go through the policy's gateway to the server.
TEST_F(UpdateBerichtStart, TheUpdatersEventsReachTheServer) {
  auto updater = std::make_shared<update::Aktualisierer>();
  b.updater = [updater](config::Config&) { return updater; };
  start_nach("");
  ASSERT_TRUE(updater->bericht);
  updater->bericht("hash_abweichung", "9.0.1", "sha");
  c->berichte_abwarten();
  const auto anfragen = server.anfragen();
  ASSERT_EQ(anfragen.size(), 1u);
  EXPECT_EQ(anfragen[0].body["ergebnis"], "hash_abweichung");
  EXPECT_EQ(anfragen[0].body["von"], version::VERSION);
  EXPECT_EQ(anfragen[0].body["code"], "sha");
}

}  // namespace
}  // namespace quorvel::start::testing_ctl
