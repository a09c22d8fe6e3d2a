#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/fenster/hauptbruecke.h"
#include "app/verdrahtung/nachbarn.h"
#include "app_test_support.h"
#include "bruecke_konto_fixture.h"
#include "core/config.h"
#include "fake_server/konto_server.h"
#include "records/leaderboard.h"
#include "records/history/history.h"
#include "records/stats.h"
#include "warten.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;

class BrueckeStartkachel : public testing_bruecke::BrueckeKontoTest {
 protected:
  void SetUp() override {
    BrueckeKontoTest::SetUp();
    verdrahtung::nachbarn::alle().oberflaeche.t = [](const std::string& key, const verdrahtung::nachbarn::Texte& werte) {
      std::string s = key;
      for (const auto& [k, v] : werte) s += " " + k + "=" + v;
      return s;
    };
    b_ = std::make_unique<fenster::Hauptbruecke>();
    b_->set_rangliste_quellen({.token = [] { return std::string("tok"); },
                               .abrufen = [this](const std::string& api, const std::string&, double) {
                                 ++anfragen_;
                                 EXPECT_EQ(api, "week");
                                 return antwort_;
                               }});
  }
  void TearDown() override {
    leaderboard::setze_server({});
    BrueckeKontoTest::TearDown();
  }
  static Json echt(const Json& data) { return Json{{"data", data}, {"demo", false}, {"error", false}}; }
  // The worker posts its answer before its mark falls.
  bool fertig() {
    const bool ende = testing::warte_bis([&] {
      QCoreApplication::processEvents();
      return !b_->lb_home_inflight();
    });
    QCoreApplication::processEvents();
    return ende;
  }

  std::atomic<int> anfragen_{0};
  leaderboard::Ergebnis antwort_;
};

TEST_F(BrueckeStartkachel, ARealAnswerFillsTheTileAndItsLines) {
  QSignalSpy stand(b_.get(), &fenster::Hauptbruecke::statsChanged);
  QSignalSpy rang(b_.get(), &fenster::Hauptbruecke::leaderboardChanged);
  QSignalSpy seq(b_.get(), &fenster::Hauptbruecke::lbSeqSeen);
  b_->_apply_leaderboard(echt(Json{
      {"top", Json::array({{{"handle", "ana"}, {"words", 900}}, {{"handle", "bo"}, {"words", "500"}}})},
      {"you", {{"words", 500}, {"active", 0}, {"participants", 40}, {"percentile", 150}, {"rank_prev", 9},
               {"last_seq", "17"}, {"handle", "ich"}, {"duelle", 3}}},
      {"ahead", {{"handle", "ana"}, {"country", "de"}, {"words", 900}, {"gap", 401}}}}));
  EXPECT_EQ(b_->_get_rank_week(), 2) << "the equal entry does not count";
  EXPECT_EQ(b_->_get_rank_field(), 40);
  EXPECT_EQ(b_->_get_rank_percentile(), 0);
  EXPECT_EQ(b_->_get_rank_delta(), 7);
  EXPECT_TRUE(b_->_get_rank_delta_available());
  EXPECT_EQ(b_->_get_buddy_message(), "buddy.words_to_rank rank=1 words=401");
  EXPECT_EQ(b_->_get_you_line(), "you.rank_diff ahead=1 rank=2 words=401");
  ASSERT_EQ(b_->_get_podium().size(), 2);
  EXPECT_EQ(b_->_get_podium()[1].toMap().value("words").toLongLong(), 500);
  EXPECT_EQ(b_->_get_lb_ahead().toMap().value("gap").toLongLong(), 401);
  EXPECT_EQ(b_->duell_werte(), (Json{{"duelle", 3}}));
  EXPECT_GT(b_->_get_lb_home_next_refresh(), 300.0);
  EXPECT_FALSE(b_->_get_lb_is_demo());
  ASSERT_EQ(seq.count(), 1);
  EXPECT_EQ(seq.front().front().toInt(), 17);
  EXPECT_EQ(stand.count(), 1);
  EXPECT_EQ(rang.count(), 1);
  // The service's week figure is the base of the live count.
  EXPECT_EQ(b_->_lb_zahl("woche"), 500);
}

// A rate limit and an unreadable answer keep the tile as it was; an error
// answer empties it but keeps the next-refresh time.
TEST_F(BrueckeStartkachel, FailuresKeepOrEmptyTheTile) {
  b_->_apply_leaderboard(echt(Json{{"top", Json::array({{{"handle", "ana"}, {"words", 900}}})},
                                   {"you", {{"words", 0}, {"rank", 7}, {"participants", 10}}}}));
  ASSERT_EQ(b_->_get_rank_week(), 7);
  EXPECT_EQ(b_->_get_rank_field(), 10);
  const double naechste = b_->_get_lb_home_next_refresh();
  const QString buddy = b_->_get_buddy_message();

  QSignalSpy stand(b_.get(), &fenster::Hauptbruecke::statsChanged);
  b_->_apply_leaderboard(Json{{"data", Json::object()}, {"demo", false}, {"error", true}, {"transient", true}});
  b_->_apply_leaderboard(echt(Json{{"top", Json::array({nullptr})}, {"you", {{"words", 5}}}}));
  b_->_apply_leaderboard(echt(Json{{"top", Json::array({{{"handle", "x"}, {"words", "viel"}}})}}));
  EXPECT_EQ(stand.count(), 0);
  EXPECT_EQ(b_->_get_rank_week(), 7);
  EXPECT_EQ(b_->_get_buddy_message(), buddy);
  EXPECT_EQ(b_->_get_lb_home_next_refresh(), naechste);

  b_->_apply_leaderboard(Json{{"data", {{"top", Json::array()}, {"you", Json::object()}}}, {"demo", false},
                              {"error", true}});
  EXPECT_EQ(stand.count(), 1);
  EXPECT_EQ(b_->_get_rank_week(), 0);
  EXPECT_EQ(b_->_get_rank_field(), 0);
  EXPECT_FALSE(b_->_get_rank_delta_available());
  EXPECT_TRUE(b_->_get_podium().isEmpty());
  EXPECT_TRUE(b_->_get_lb_ahead().toMap().isEmpty());
  EXPECT_EQ(b_->_get_you_line(), "");
  EXPECT_TRUE(b_->_get_buddy_message().startsWith("buddy.tip"));
  EXPECT_EQ(b_->_get_lb_home_next_refresh(), naechste);
}

TEST_F(BrueckeStartkachel, TheKickAsksOnceInFiveMinutesAndOnlySignedIn) {
  antwort_ = Json{{"top", Json::array()}, {"you", {{"words", 12}, {"rank", 3}}}};
  b_->_kick_rank_week_fetch();
  EXPECT_FALSE(b_->lb_home_inflight()) << "signed out: nothing starts";
  EXPECT_EQ(anfragen_, 0);

  account::save_state(angemeldet("anna"));
  b_->_kick_rank_week_fetch();
  ASSERT_TRUE(fertig());
  EXPECT_EQ(anfragen_, 1);
  EXPECT_EQ(b_->_get_rank_week(), 3);

  b_->_kick_rank_week_fetch();
  EXPECT_FALSE(b_->lb_home_inflight()) << "within 300 s";
  // Forced, it asks again; a rate limit keeps the place.
  antwort_ = leaderboard::RATE_LIMITED;
  b_->_kick_rank_week_fetch(true);
  ASSERT_TRUE(fertig());
  EXPECT_EQ(anfragen_, 2);
  EXPECT_EQ(b_->_get_rank_week(), 3);
}

// The whole road against an account server of our own: the week's request
// with the bearer token, and its answer on the tile; a rate limit after it
// keeps the tile.
TEST_F(BrueckeStartkachel, TheWeekIsAskedFromTheServerAndShown) {
  testing::FakeKontoServer konto;
  leaderboard::setze_server(konto.basis());
  fenster::Hauptbruecke b;
  b.set_rangliste_quellen({.token = [] { return std::string("tok"); }, .abrufen = {}});
  account::save_state(angemeldet("anna"));
  konto.skript("/leaderboard",
               {testing::FakeKontoServer::json(
                    200, {{"top", nlohmann::json::array({{{"handle", "ana"}, {"words", 4000}}})},
                          {"you", {{"words", 1200}, {"rank", 4}, {"active", 30}, {"percentile", 90}}}}),
                testing::FakeKontoServer::json(429, {{"error", "rate_limited"}})});
  const auto warten = [&b] {
    const bool ende = testing::warte_bis([&] {
      QCoreApplication::processEvents();
      return !b.lb_home_inflight();
    });
    QCoreApplication::processEvents();
    return ende;
  };
  b._kick_rank_week_fetch(true);
  ASSERT_TRUE(warten());
  ASSERT_EQ(b._get_rank_week(), 4);
  EXPECT_EQ(b._get_rank_field(), 30);
  EXPECT_EQ(b._get_rank_percentile(), 90);
  EXPECT_EQ(b._get_buddy_message(), "buddy.speak");
  EXPECT_EQ(b._get_you_line(), "you.rank rank=4");
  b._kick_rank_week_fetch(true);
  ASSERT_TRUE(warten());
  EXPECT_EQ(b._get_rank_week(), 4);
  const auto anfragen = konto.anfragen();
  ASSERT_EQ(anfragen.size(), 2u) << "a rate limit is not retried";
  EXPECT_EQ(anfragen[0].pfad, "/leaderboard");
  EXPECT_EQ(anfragen[0].anfrage.rfind("period=week&day=", 0), 0u) << anfragen[0].anfrage;
  EXPECT_EQ(anfragen[0].authorization, "Bearer tok");
  leaderboard::setze_server({});
}

}  // namespace
}  // namespace quorvel::start
