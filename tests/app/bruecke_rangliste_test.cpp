#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <memory>

#include "app/fenster/hauptbruecke.h"
#include "app_test_support.h"
#include "core/config.h"
#include "warten.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;

class BrueckeRangliste : public testing::StartTest {
 protected:
  void SetUp() override {
    StartTest::SetUp();
    testing::widget_app();
  }
  // One patient cycle on the bridge's pool, its outcome applied on this thread.
  std::pair<leaderboard::Ergebnis, fenster::rangliste::Notiz> zyklus(fenster::Hauptbruecke& b) {
    auto fertig = std::make_shared<std::atomic<bool>>(false);
    std::pair<leaderboard::Ergebnis, fenster::rangliste::Notiz> aus;
    EXPECT_TRUE(b.im_hintergrund("lb_start", [zugang = b._lb_zugang(), fertig, &aus](
                                                 std::stop_token, const fenster::Hauptbruecke::Zurueck& zurueck) {
      fenster::rangliste::Notiz notiz;
      auto ergebnis = fenster::rangliste::hole_mit_geduld(zugang, "week", notiz);
      zurueck([ergebnis, notiz, fertig, &aus](fenster::Hauptbruecke&) {
        aus = {ergebnis, notiz};
        *fertig = true;
      });
    }));
    EXPECT_TRUE(testing::warte_bis([&] {
      QCoreApplication::processEvents();
      return fertig->load();
    }));
    return aus;
  }
};

TEST_F(BrueckeRangliste, WithoutAnAccountNothingIsAsked) {
  fenster::Hauptbruecke b;
  std::atomic<int> anfragen{0};
  b.set_rangliste_quellen({.token = [] { return std::string(); },
                           .abrufen = [&](const std::string&, const std::string&, double) {
                             ++anfragen;
                             return leaderboard::Ergebnis(Json{{"top", Json::array()}});
                           }});
  EXPECT_EQ(b._lb_anmeldelage(), "nologin");
  const auto [ergebnis, notiz] = zyklus(b);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(ergebnis));
  EXPECT_EQ(notiz.grund, "nologin");
  EXPECT_EQ(notiz.netz, 0);
  EXPECT_EQ(anfragen, 0);
}

TEST_F(BrueckeRangliste, ATokenFromTheTokenWorkerReachesTheRequest) {
  fenster::Hauptbruecke b;
  std::string gesehen;
  b.set_rangliste_quellen({.token = [] { return std::string("tok"); },
                           .abrufen = [&](const std::string& api, const std::string& token, double frist) {
                             gesehen = api + "/" + token + "/" + (frist <= 4.0 ? "ok" : "zu lang");
                             return leaderboard::Ergebnis(Json{{"top", Json::array({1})}});
                           }});
  const auto [ergebnis, notiz] = zyklus(b);
  ASSERT_TRUE(std::holds_alternative<Json>(ergebnis));
  EXPECT_EQ(notiz.grund, "");
  EXPECT_EQ(notiz.netz, 1);
  EXPECT_EQ(gesehen, "week/tok/ok");
}

TEST_F(BrueckeRangliste, JoiningWhileSignedOutStoresTheWishAndAsksForTheSignIn) {
  fenster::Hauptbruecke b;
  config::Config cfg;
  b.set_config(&cfg);
  int anmeldung = 0;
  QObject::connect(&b, &fenster::Hauptbruecke::loginRequested, [&] { ++anmeldung; });
  EXPECT_FALSE(b.joinLeaderboard().isEmpty());
  EXPECT_EQ(b._cfg("leaderboard_optin", false), true);
  EXPECT_EQ(anmeldung, 1);
}

}  // namespace
}  // namespace quorvel::start
