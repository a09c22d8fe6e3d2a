#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../account/konto_fixture.h"
#include "app/fenster/hauptbruecke.h"
#include "app/verdrahtung/nachbarn.h"
#include "app/verdrahtung/zeitgeber.h"
#include "app_test_support.h"
#include "core/config.h"
#include "platform/clock.h"
#include "records/leaderboard.h"
#include "records/stats.h"
#include "versetzte_uhr.h"
#include "warten.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// The page's timers on one virtual clock, the ranking's waits on another;
// every request is recorded and answered by `antwort`, which may hold a
// request until the test lets it go.
class BrueckeLbSeite : public testing::KontoTest {
 protected:
  void SetUp() override {
    KontoTest::SetUp();
    testing::widget_app();
    config::config_path_neu_bestimmen();
    verdrahtung::nachbarn::zuruecksetzen();
    stats::_test_zuruecksetzen();
    cfg = std::make_unique<config::Config>();
    b = std::make_unique<fenster::Hauptbruecke>();
    b->set_config(cfg.get());
    b->set_zeitgeber(std::shared_ptr<verdrahtung::Zeitgeber>(verdrahtung::uhr_zeitgeber(takt)));
    b->set_rangliste_quellen({.uhr = zeit,
                              .token = [] { return std::string("tok"); },
                              .abrufen = [this](const std::string& api, const std::string&, double) {
                                int n;
                                std::function<leaderboard::Ergebnis(int)> f;
                                {
                                  std::lock_guard lock(m);
                                  apis.push_back(api);
                                  n = static_cast<int>(apis.size());
                                  f = antwort;
                                }
                                return f(n);
                              }});
  }
  void TearDown() override {
    loslassen();
    b.reset();
    stats::_test_zuruecksetzen();
    verdrahtung::nachbarn::zuruecksetzen();
    KontoTest::TearDown();
  }
  void ruhig() {
    ASSERT_TRUE(testing::ruhig_bis([&] { return b->arbeit_laufend(); }));
  }
  // Request `n` waits until loslassen(), then answers `spaet`.
  void halte(int n, leaderboard::Ergebnis spaet, leaderboard::Ergebnis sonst) {
    std::lock_guard lock(m);
    antwort = [this, n, spaet, sonst](int k) {
      if (k != n) return sonst;
      std::unique_lock lock(halt_m);
      halt_cv.wait(lock, [this] { return frei; });
      return spaet;
    };
  }
  void loslassen() {
    {
      std::lock_guard lock(halt_m);
      frei = true;
    }
    halt_cv.notify_all();
  }
  std::size_t anfragen() {
    std::lock_guard lock(m);
    return apis.size();
  }
  // Waits until the request `n` is under way (held).
  void bis_anfrage(std::size_t n) {
    ASSERT_TRUE(testing::warte_bis([&] { return anfragen() >= n; }));
  }
  static Json antwort_mit(Json top, Json you = Json::object()) { return Json{{"top", top}, {"you", you}}; }
  std::vector<std::string> rows_handles() {
    std::vector<std::string> h;
    for (const auto& r : b->_get_lb_rows()) h.push_back(r.toMap().value("handle").toString().toStdString());
    return h;
  }

  std::shared_ptr<testing::VersetzteUhr> zeit = std::make_shared<testing::VersetzteUhr>();
  std::shared_ptr<platform::VirtualClock> takt = std::make_shared<platform::VirtualClock>();
  std::unique_ptr<config::Config> cfg;
  std::unique_ptr<fenster::Hauptbruecke> b;
  std::mutex m;
  std::vector<std::string> apis;
  std::function<leaderboard::Ergebnis(int)> antwort = [](int) {
    return leaderboard::Ergebnis(Json{{"top", Json::array({{{"handle", "ana"}, {"words", 9}}})}, {"you", {{"words", 1}}}});
  };
  std::mutex halt_m;
  std::condition_variable halt_cv;
  bool frei = false;
};

TEST_F(BrueckeLbSeite, AnAnswerBecomesRowsOwnBlockPodiumAndGaps) {
  QSignalSpy seq(b.get(), &fenster::Hauptbruecke::lbSeqSeen);
  const Json top = Json::array({{{"user_id", "a"}, {"handle", ""}, {"words", 300}},
                                {{"user_id", "b"}, {"handle", "bo"}, {"words", 120}, {"streak", "4"}},
                                {{"user_id", "c"}, {"handle", "cy"}, {"words", 80}, {"best_day_words", 30}},
                                {{"user_id", "d"}, {"handle", "di"}, {"words", 80}, {"rank_prev", 2}}});
  // Without an id the own place is estimated from the words, and that row
  // keeps the service's name.
  b->_apply_leaderboard_page("woche", Json{{"data", antwort_mit(top, {{"words", 120}, {"last_seq", "17"}})}});
  ASSERT_EQ(rows_handles(), (std::vector<std::string>{"?", "bo", "cy", "di"}));
  const auto rows = b->_get_lb_rows();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(rows[i].toMap().value("rank").toInt(), i + 1);
  EXPECT_TRUE(rows[1].toMap().value("isYou").toBool());
  EXPECT_EQ(rows[1].toMap().value("streak").toInt(), 4);
  EXPECT_EQ(rows[2].toMap().value("best").toInt(), 30);
  EXPECT_EQ(rows[3].toMap().value("rankPrev").toInt(), 2);
  EXPECT_EQ(rows[0].toMap().value("gap").toInt(), 180);
  const auto du = b->_get_lb_you().toMap();
  EXPECT_EQ(du.value("rank").toInt(), 2);
  EXPECT_EQ(du.value("gapAhead").toInt(), 181);
  EXPECT_EQ(du.value("gapBehind").toInt(), 40);
  EXPECT_EQ(b->_get_lb_gap_ahead(), 181);
  ASSERT_EQ(b->_get_lb_podium().size(), 3);
  EXPECT_EQ(b->_get_lb_podium()[2].toMap().value("handle").toString(), "cy");
  ASSERT_EQ(seq.count(), 1);
  EXPECT_EQ(seq.front().front().toInt(), 17);
  EXPECT_GT(b->_get_lb_next_refresh(), 0.0);
  // The service's ahead record decides the gap ahead.
  b->_apply_leaderboard_page(
      "woche", Json{{"data", {{"top", top}, {"you", {{"words", 120}}}, {"ahead", {{"handle", "x"}, {"gap", 10}}}}}});
  EXPECT_EQ(b->_get_lb_gap_ahead(), 10);
  EXPECT_EQ(b->_get_lb_page_ahead().toMap().value("handle").toString(), "x");

  // With the own id only the matching row is the user's, under the local name.
  cfg->set("lb_handle", " Anna ");
  b->_apply_leaderboard_page("woche", Json{{"data", antwort_mit(top, {{"words", 120}, {"user_id", "b"}, {"rank", 2}})}});
  EXPECT_EQ(rows_handles()[1], "Anna");
  EXPECT_EQ(b->_get_lb_you().toMap().value("handle").toString(), "Anna");

  // A null entry makes the answer unreadable: the rows stay, and so does the
  // page since figures of the period stand.
  b->_apply_leaderboard_page("woche", Json{{"data", antwort_mit(Json::array({nullptr}), {{"words", 5}})}});
  EXPECT_EQ(rows_handles().size(), 4u);
  EXPECT_FALSE(b->_get_lb_error());
  EXPECT_EQ(b->lb_seite_stand().fail_streak, 1);
  b->_apply_leaderboard_page("monat", Json{{"data", antwort_mit(Json::array({{{"words", "viel"}}}))}});
  EXPECT_TRUE(b->_get_lb_error());
  EXPECT_EQ(b->_get_lb_error_reason(), "daten");
}

TEST_F(BrueckeLbSeite, ChoosingAPeriodLoadsItOrShowsTheSignIn) {
  b->selectLeaderboardPeriod("woche");
  EXPECT_EQ(anfragen(), 0u) << "signed out: no request";
  EXPECT_TRUE(b->_get_lb_error());
  EXPECT_EQ(b->_get_lb_error_reason(), "nologin");
  EXPECT_FALSE(b->_get_lb_loading());
  EXPECT_TRUE(b->lb_poll_laeuft());
  takt->advance(300s);
  ruhig();
  EXPECT_EQ(anfragen(), 0u) << "refresh ticks start nothing signed out";

  account::save_state(angemeldet("anna"));
  b->selectLeaderboardPeriod("monat");
  EXPECT_TRUE(b->_get_lb_loading());
  ruhig();
  EXPECT_EQ(cfg->get("lb_period", ""), "monat");
  b->selectLeaderboardPeriod("quartal");
  ruhig();
  EXPECT_EQ(b->_get_lb_period(), "woche");
  EXPECT_EQ(cfg->get("lb_period", ""), "woche");
  {
    std::lock_guard lock(m);
    EXPECT_EQ(apis, (std::vector<std::string>{"month", "week"}));
  }
  EXPECT_FALSE(b->_get_lb_loading());
  EXPECT_FALSE(b->_get_lb_error());
  EXPECT_EQ(rows_handles(), (std::vector<std::string>{"ana"}));
  // The refresh runs on without a shift; closing the page stops it.
  b->selectLeaderboardPeriod("woche");
  ruhig();
  EXPECT_TRUE(b->lb_poll_laeuft());
  b->stopLeaderboardPolling();
  EXPECT_FALSE(b->lb_poll_laeuft());
}

TEST_F(BrueckeLbSeite, PatienceEndsAHangingLoadAndItsLateFailureIsDropped) {
  account::save_state(angemeldet("anna"));
  halte(1, leaderboard::RATE_LIMITED,
        Json{{"top", Json::array({{{"handle", "neu"}, {"words", 3}}})}, {"you", Json::object()}});
  b->selectLeaderboardPeriod("woche");
  bis_anfrage(1);
  takt->advance(2500ms);
  EXPECT_TRUE(b->_get_lb_slow());
  EXPECT_TRUE(b->_get_lb_loading());
  takt->advance(12500ms);
  EXPECT_FALSE(b->_get_lb_loading());
  EXPECT_FALSE(b->_get_lb_slow());
  EXPECT_TRUE(b->_get_lb_error());
  EXPECT_EQ(b->_get_lb_error_reason(), "timeout");
  EXPECT_EQ(b->lb_seite_stand().fail_streak, 1);

  // The retry starts at once although the first request still hangs.
  b->selectLeaderboardPeriod("woche");
  ASSERT_TRUE(testing::warte_bis([&] {
    QCoreApplication::processEvents();
    return !b->_get_lb_loading();
  }));
  EXPECT_EQ(rows_handles(), (std::vector<std::string>{"neu"}));
  loslassen();
  ruhig();
  EXPECT_EQ(rows_handles(), (std::vector<std::string>{"neu"}));
  EXPECT_FALSE(b->_get_lb_error()) << "the superseded failure is dropped";
}

TEST_F(BrueckeLbSeite, ASwitchedTabDropsTheOldAnswer) {
  account::save_state(angemeldet("anna"));
  halte(1, Json{{"top", Json::array({{{"handle", "alt"}, {"words", 3}}})}}, leaderboard::Ergebnis());
  b->selectLeaderboardPeriod("woche");
  bis_anfrage(1);
  {
    std::lock_guard lock(m);
    antwort = [](int) { return leaderboard::Ergebnis(Json{{"top", Json::array({{{"handle", "mo"}, {"words", 1}}})}}); };
  }
  b->selectLeaderboardPeriod("monat");
  loslassen();
  ruhig();
  EXPECT_EQ(b->_get_lb_period(), "monat");
  EXPECT_EQ(rows_handles(), (std::vector<std::string>{"mo"}));
  EXPECT_EQ(b->lb_seite_stand().rows_periode, "monat");
}

// Background refresh failures stay silent twice, show from the third, and
// never hide figures of the period.
TEST_F(BrueckeLbSeite, PassingFailuresOfTheRefreshShowFromTheThird) {
  account::save_state(angemeldet("anna"));
  const Json drosselt{{"data", Json::object()}, {"error", true}, {"transient", true}, {"grund", "gedrosselt"}};
  for (int i = 1; i <= 3; ++i) {
    b->_apply_leaderboard_page("woche", drosselt);
    EXPECT_EQ(b->_get_lb_error(), i == 3) << i;
  }
  EXPECT_EQ(b->_get_lb_error_reason(), "gedrosselt");
  b->_apply_leaderboard_page("woche", Json{{"data", antwort_mit(Json::array({{{"handle", "a"}, {"words", 2}}}))}});
  EXPECT_FALSE(b->_get_lb_error());
  for (int i = 0; i < 4; ++i) b->_apply_leaderboard_page("woche", drosselt);
  EXPECT_FALSE(b->_get_lb_error());
  EXPECT_EQ(rows_handles(), (std::vector<std::string>{"a"}));
  // A failure that is not passing replaces the rows.
  b->_apply_leaderboard_page("woche", Json{{"data", antwort_mit(Json::array())}, {"error", true}, {"grund", ""}});
  EXPECT_TRUE(b->_get_lb_error());
  EXPECT_EQ(b->_get_lb_error_reason(), "server");
  EXPECT_TRUE(rows_handles().empty());
  EXPECT_EQ(b->lb_seite_stand().fail_streak, 0);
}

}  // namespace
}  // namespace quorvel::start

namespace quorvel::start {
namespace {

TEST_F(BrueckeLbSeite, TheOwnGrowthShrinksTheGapsOfItsTabAndGrowsTheLead) {
  account::save_state(angemeldet("anna"));
  const Json top = Json::array({{{"user_id", "a"}, {"handle", "al"}, {"words", 300}},
                                {{"user_id", "b"}, {"handle", "bo"}, {"words", 120}},
                                {{"user_id", "c"}, {"handle", "cy"}, {"words", 80}}});
  b->_apply_leaderboard_page("woche", Json{{"data", antwort_mit(top, {{"words", 120}})}});
  ASSERT_EQ(b->_get_lb_gap_ahead(), 181);
  EXPECT_EQ(b->_lb_eigener_zuwachs(), 0);
  EXPECT_EQ(b->_lb_vorsprung_auf_verfolger(), 40);
  b->meldeGesprocheneWoerter(5, zeit->wall_seconds());
  EXPECT_EQ(b->_get_lb_you_week_words_live(), b->_get_lb_you_words_live());
  const long long zuwachs = b->_lb_eigener_zuwachs();
  EXPECT_EQ(zuwachs, b->_get_lb_you_week_words_live() - 120);
  EXPECT_GT(zuwachs, 0);
  EXPECT_EQ(b->_get_lb_gap_ahead(), 181 - zuwachs);
  EXPECT_EQ(b->_lb_vorsprung_auf_verfolger(), 40 + zuwachs);
  // Far more than the gap: 0, never below.
  b->meldeGesprocheneWoerter(500, zeit->wall_seconds());
  EXPECT_EQ(b->_get_lb_gap_ahead(), 0);
  EXPECT_GT(b->_lb_vorsprung_auf_verfolger(), 500);
}

}  // namespace
}  // namespace quorvel::start
