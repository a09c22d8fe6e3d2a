#include <gtest/gtest.h>

#include <QSignalSpy>

#include <chrono>
#include <memory>
#include <string>

#include "../account/konto_fixture.h"
#include "account/account.h"
#include "app/fenster/battle_anzeige_regeln.h"
#include "app/fenster/hauptbruecke.h"
#include "app/verdrahtung/nachbarn.h"
#include "app_test_support.h"
#include "core/config.h"
#include "core/local_time.h"
#include "platform/clock.h"
#include "records/stats.h"
#include "records/zahlen_boden.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

constexpr double T = 1780000000.0;  // a Monday-independent fixed moment

TEST(BattleAnzeigeRegeln, LevelsGainedCompareTheBattleNotTheLifetime) {
  // Level n + 1 begins at n * n * 500 words.
  EXPECT_EQ(fenster::battle::stufen_gestiegen(499, 499), 0);
  EXPECT_EQ(fenster::battle::stufen_gestiegen(500, 1), 1);
  EXPECT_EQ(fenster::battle::stufen_gestiegen(2000, 1500), 1);
  EXPECT_EQ(fenster::battle::stufen_gestiegen(2000, 2000), 2);
  EXPECT_EQ(fenster::battle::stufen_gestiegen(1250, 0), 0);
  // More battle words than the total, and negative figures, count as all or nothing.
  EXPECT_EQ(fenster::battle::stufen_gestiegen(2000, 5000), 2);
  EXPECT_EQ(fenster::battle::stufen_gestiegen(-10, 5), 0);
  EXPECT_EQ(fenster::battle::stufen_gestiegen(2000, -5), 0);
}

TEST(BattleAnzeigeRegeln, TheRowRunsOldestFirstAndTheNewestResultIsRead) {
  const Json b{{"v", Json::array({Json::array({"2026-11-16", "sieg", 10, 5}), Json::array({"2026-11-09", "x", 1, 2}),
                                  "kein eintrag", Json::array({"2026-11-02"}),
                                  Json::array({"2026-10-26", "Niederlage", 3, 9})})}};
  EXPECT_EQ(fenster::battle::verlauf(b), (std::vector<std::string>{"N", "U", "S"}));
  EXPECT_EQ(fenster::battle::letzter_abschluss(b),
            (Json{{"woche", "2026-11-16"}, {"ergebnis", "S"}, {"mein", 10}, {"gegner", 5}}));
  struct Fall {
    const char* was;
    Json v;
    Json erwartet;
  };
  for (const Fall& f : {
           Fall{"no list", "abc", Json::object()},
           Fall{"empty", Json::array(), Json::object()},
           Fall{"short entry", Json::array({Json::array({"2026-11-16", "S", 1})}), Json::object()},
           Fall{"unknown result", Json::array({Json::array({"2026-11-16", "x", 1, 2})}), Json::object()},
           Fall{"no week", Json::array({Json::array({"", "S", 1, 2})}), Json::object()},
           Fall{"unreadable number", Json::array({Json::array({"2026-11-16", "S", "viel", 2})}), Json::object()},
           Fall{"empty numbers", Json::array({Json::array({"2026-11-16", "unentschieden", "", nullptr})}),
                Json{{"woche", "2026-11-16"}, {"ergebnis", "U"}, {"mein", 0}, {"gegner", 0}}},
       }) {
    SCOPED_TRACE(f.was);
    EXPECT_EQ(fenster::battle::letzter_abschluss(Json{{"v", f.v}}), f.erwartet);
  }
  EXPECT_TRUE(fenster::battle::verlauf(Json{{"v", "S"}}).empty());
}

// The bridge with its own statistics, on a virtual clock whose wall time
// also drives the local time.
class BrueckeBattleAnzeige : public testing::KontoTest {
 protected:
  void SetUp() override {
    KontoTest::SetUp();
    testing::widget_app();
    config::config_path_neu_bestimmen();
    verdrahtung::nachbarn::zuruecksetzen();
    stats::_test_zuruecksetzen();
    zahlen_boden::BODEN_zuruecksetzen();
    uhr->set_wall_start(T);
    local_time::set_clock([u = uhr] {
      return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::duration<double>(u->wall_seconds())));
    });
    stats_ = std::make_shared<stats::Stats>(work() / "stats.json", "anna");
    stats::binden(stats_);
    cfg = std::make_unique<config::Config>();
    b = std::make_unique<fenster::Hauptbruecke>();
    b->set_config(cfg.get());
    b->set_rangliste_quellen({.uhr = uhr, .token = [] { return std::string("tok"); }, .abrufen = {}});
  }
  void TearDown() override {
    b.reset();
    local_time::set_clock({});
    zahlen_boden::BODEN_zuruecksetzen();
    stats::_test_zuruecksetzen();
    verdrahtung::nachbarn::zuruecksetzen();
    KontoTest::TearDown();
  }
  void vergehen(double s) { uhr->advance(std::chrono::duration_cast<platform::Micros>(std::chrono::duration<double>(s))); }
  double jetzt() { return uhr->wall_seconds(); }
  // A running battle that began `vor` seconds ago, with the server's count.
  Json antwort(long long mw, double start, Json mehr = Json::object()) {
    Json a{{"g", {{"h", "Bob"}, {"w", 50}, {"b", 20}, {"s", 3}, {"t", 2000}}},
           {"l", {{"id", 7}, {"s", start}, {"mw", mw}, {"ms", 0}, {"mb", 0}}}};
    for (auto& [k, v] : mehr.items()) a[k] = v;
    return a;
  }

  std::shared_ptr<platform::VirtualClock> uhr = std::make_shared<platform::VirtualClock>();
  std::shared_ptr<stats::Stats> stats_;
  std::unique_ptr<config::Config> cfg;
  std::unique_ptr<fenster::Hauptbruecke> b;
};

TEST_F(BrueckeBattleAnzeige, BeforeTheFirstAnswerEverythingIsEmptyAndTheWeekIsShown) {
  stats_->record(12, 0.0, jetzt() - 60);
  EXPECT_EQ(b->_get_battle_gegner_name(), "");
  EXPECT_EQ(b->_get_battle_gegner_woerter(), 0);
  EXPECT_EQ(b->_get_battle_gegner_stufen(), 0);
  EXPECT_EQ(b->_get_battle_rest_sekunden(), 0);
  EXPECT_TRUE(b->_get_battle_verlauf().isEmpty());
  EXPECT_TRUE(b->_get_battle_lauf_qml().isNull());
  EXPECT_FALSE(b->_get_battle_ergebnis_faellig());
  EXPECT_EQ(b->_get_battle_meine_woerter(), b->_get_lb_you_week_words_live());
  EXPECT_EQ(b->_get_battle_meine_woerter(), 12);
  EXPECT_TRUE(b->battle_mein().empty());
}

TEST_F(BrueckeBattleAnzeige, TheOwnMarkerKeepsLocalWordsUntilTheServerCatchesUpOrCorrects) {
  const double start = jetzt() - 3600;
  // Words before the battle's start never count.
  stats_->record(400, 0.0, start - 10);
  b->_apply_battle(antwort(100, start));
  stats_->record(30, 0.0, jetzt() + 1);
  EXPECT_EQ(b->_get_battle_meine_woerter(), 130);
  // Same battle, the server behind the words counted here: kept.
  vergehen(60);
  b->_apply_battle(antwort(110, start));
  EXPECT_EQ(b->battle_mein()["srv"], 100);
  EXPECT_EQ(b->_get_battle_meine_woerter(), 130);
  // A lower server value is a correction.
  vergehen(60);
  b->_apply_battle(antwort(90, start));
  EXPECT_EQ(b->_get_battle_meine_woerter(), 90);
  stats_->record(50, 0.0, jetzt() + 1);
  EXPECT_EQ(b->_get_battle_meine_woerter(), 140);
  // 580 s after that take-over an equal value keeps the marker, past 600 s it does not.
  vergehen(580);
  b->_apply_battle(antwort(100, start));
  EXPECT_EQ(b->_get_battle_meine_woerter(), 140);
  vergehen(21);
  b->_apply_battle(antwort(100, start));
  EXPECT_EQ(b->_get_battle_meine_woerter(), 100);
  // Another battle starts from its own count; no battle empties the marker.
  b->_apply_battle(Json{{"l", {{"id", 8}, {"s", jetzt()}, {"mw", 3}}}});
  EXPECT_EQ(b->_get_battle_meine_woerter(), 3);
  b->_apply_battle(Json{{"g", {{"h", "Bob"}}}});
  EXPECT_TRUE(b->battle_mein().empty());
}

TEST_F(BrueckeBattleAnzeige, TheRunningDictationCountsOnceAndTheBestDayStaysWithinTheTotal) {
  const double start = jetzt() - 600;
  b->_apply_battle(antwort(10, start, {{"l", {{"id", 7}, {"s", start}, {"mw", 10}, {"ms", 0}, {"mb", 4}}}}));
  QSignalSpy mein(b.get(), &fenster::Hauptbruecke::battleMeinChanged);
  // Nothing spoken in the battle yet: the streak shows 0.
  b->_apply_battle(antwort(0, start, {{"l", {{"id", 7}, {"s", start}, {"mw", 0}, {"ms", 0}, {"mb", 4}}}}));
  EXPECT_EQ(b->_get_battle_meine_serie(), 0);
  EXPECT_EQ(mein.count(), 1);
  EXPECT_LE(b->_get_battle_mein_bester_tag(), b->_get_battle_meine_woerter());
  b->meldeGesprocheneWoerter(25, jetzt());
  EXPECT_EQ(b->_get_battle_meine_woerter(), 25);
  EXPECT_EQ(b->_get_battle_meine_serie(), 1);
  EXPECT_EQ(b->_get_battle_mein_bester_tag(), 25);
  // Booked, the dictation is not counted twice.
  vergehen(1);
  stats_->record(25, 0.0, jetzt());
  EXPECT_EQ(b->_get_battle_meine_woerter(), 25);
  EXPECT_EQ(b->_get_battle_mein_bester_tag(), 25);
  EXPECT_GE(mein.count(), 2);
}

TEST_F(BrueckeBattleAnzeige, OpponentTimeRowAndReasonComeFromTheAnswer) {
  const double start = jetzt() - 100;
  b->_apply_battle(antwort(0, start,
                           {{"e", jetzt() + 90.7},
                            {"grund", "wartet"},
                            {"v", Json::array({Json::array({"2026-11-16", "sieg", 10, 5}),
                                               Json::array({"2026-11-09", "x", 1, 2})})},
                            {"aus", Json::array({Json{{"id", "r1"}}})},
                            {"vb", Json::array({1, 2})}}));
  EXPECT_EQ(b->_get_battle_gegner_name(), "Bob");
  EXPECT_EQ(b->_get_battle_gegner_woerter(), 50);
  EXPECT_EQ(b->_get_battle_gegner_bester_tag(), 20);
  EXPECT_EQ(b->_get_battle_gegner_serie(), 3);
  // 2000 words now, 1950 before the battle: level 3 against level 2.
  EXPECT_EQ(b->_get_battle_gegner_stufen(), 1);
  EXPECT_EQ(b->_get_battle_rest_sekunden(), 90);
  EXPECT_EQ(b->_get_battle_verlauf(), (QVariantList{"U", "S"}));
  EXPECT_EQ(b->_get_battle_grund(), "");
  EXPECT_EQ(b->_get_battle_anfragen_aus().toList().size(), 1);
  EXPECT_EQ(b->_get_battle_verlauf_neu().toList().size(), 2);
  EXPECT_EQ(b->_get_battle_lauf_qml().toMap().value("mw").toInt(), 0);
  vergehen(91);
  EXPECT_EQ(b->_get_battle_rest_sekunden(), 0);
  // Without an opponent the reason stands; unreadable values read as nothing.
  b->_apply_battle(Json{{"grund", "allein"}, {"e", "bald"}, {"aus", "x"}, {"l", "x"}});
  EXPECT_EQ(b->_get_battle_grund(), "allein");
  EXPECT_EQ(b->_get_battle_rest_sekunden(), 0);
  EXPECT_TRUE(b->_get_battle_anfragen_aus().toList().isEmpty());
  EXPECT_TRUE(b->_get_battle_lauf_qml().isNull());
  EXPECT_EQ(b->_get_battle_meine_serie(), 0);
}

TEST_F(BrueckeBattleAnzeige, TheResultNoticeComesOncePerWeekAndTheHintNeverForAGuest) {
  const Json v1 = Json::array({Json::array({"2026-11-16", "N", 3, 9})});
  b->_apply_battle(Json{{"v", v1}});
  EXPECT_TRUE(b->_get_battle_ergebnis_faellig());
  QSignalSpy battle(b.get(), &fenster::Hauptbruecke::battleChanged);
  b->battleErgebnisGesehen();
  EXPECT_EQ(battle.count(), 1);
  EXPECT_FALSE(b->_get_battle_ergebnis_faellig());
  EXPECT_EQ(cfg->get("battle_ergebnis_gezeigt", ""), "2026-11-16");
  b->_apply_battle(Json{{"v", v1}});
  EXPECT_FALSE(b->_get_battle_ergebnis_faellig());
  b->_apply_battle(Json{{"v", Json::array({Json::array({"2026-11-23", "S", 9, 3}), v1[0]})}});
  EXPECT_TRUE(b->_get_battle_ergebnis_faellig());
  // Nothing finished: nothing stored, no signal.
  b->_apply_battle(Json::object());
  battle.clear();
  b->battleErgebnisGesehen();
  EXPECT_EQ(battle.count(), 0);

  QSignalSpy hinweis(b.get(), &fenster::Hauptbruecke::battleHinweisChanged);
  auto gast = angemeldet("g1");
  gast.email = std::string("g1") + account::GAST_MAIL_ENDUNG;
  account::save_state(gast);
  EXPECT_FALSE(b->_get_battle_hinweis_faellig());
  account::save_state(angemeldet("anna"));
  Q_EMIT b->accountChanged();
  EXPECT_EQ(hinweis.count(), 1);
  EXPECT_TRUE(b->_get_battle_hinweis_faellig());
  b->battleHinweisGesehen();
  EXPECT_EQ(hinweis.count(), 2);
  EXPECT_FALSE(b->_get_battle_hinweis_faellig());
  EXPECT_EQ(cfg->get("battle_hinweis_gezeigt", false), true);
}

TEST_F(BrueckeBattleAnzeige, OwnValuesFollowEveryFetchRankingAndStatisticsSignal) {
  QSignalSpy mein(b.get(), &fenster::Hauptbruecke::battleMeinChanged);
  Q_EMIT b->battleChanged();
  Q_EMIT b->leaderboardChanged();
  Q_EMIT b->statsChanged();
  EXPECT_EQ(mein.count(), 3);
}

}  // namespace
}  // namespace quorvel::start
