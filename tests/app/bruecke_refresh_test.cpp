#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>

#include "app/fenster/hauptbruecke.h"
#include "app/verdrahtung/nachbarn.h"
#include "app/verdrahtung/zeitgeber.h"
#include "app_test_support.h"
#include "core/config.h"
#include "core/local_time.h"
#include "platform/clock.h"
#include "records/abzeichen.h"
#include "records/history/history.h"
#include "records/stats.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;

// Noon of a fixed local day, whatever the machine's time zone.
double mittag(int tag) {
  std::tm teile{};
  teile.tm_year = 2026 - 1900;
  teile.tm_mon = 2;
  teile.tm_mday = tag;
  teile.tm_hour = 12;
  teile.tm_isdst = -1;
  return static_cast<double>(std::mktime(&teile));
}

class BrueckeRefresh : public testing::StartTest {
 protected:
  void SetUp() override {
    StartTest::SetUp();
    testing::widget_app();
    verdrahtung::nachbarn::alle().oberflaeche.t = [](const std::string& key, const verdrahtung::nachbarn::Texte& werte) {
      const auto pct = werte.find("pct");
      return pct == werte.end() ? key : key + " " + pct->second;
    };
    jetzt_ = mittag(4);
    local_time::set_clock([this] {
      return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::duration<double>(jetzt_)));
    });
    neue_statistik();
    history_ = std::make_unique<history::History>([this] { return jetzt_; });
    b_ = std::make_unique<fenster::Hauptbruecke>();
    b_->set_history(history_.get());
  }
  void TearDown() override {
    b_.reset();
    local_time::set_clock({});
    stats::_test_zuruecksetzen();
    StartTest::TearDown();
  }
  void neue_statistik() {
    static int n = 0;
    stats_ = std::make_shared<stats::Stats>(work() / ("stats" + std::to_string(++n) + ".json"), "");
    stats::binden(stats_);
  }
  void eintrag(const std::string& text, double ts) {
    ASSERT_TRUE(history_->add(text, "de", 1.0, "m", {.ts = ts, .record_stats = false}));
  }

  double jetzt_ = 0.0;
  std::shared_ptr<stats::Stats> stats_;
  std::unique_ptr<history::History> history_;
  std::unique_ptr<fenster::Hauptbruecke> b_;
};

TEST_F(BrueckeRefresh, TheFiguresListsAndSignalsComeFromTheStores) {
  stats_->record(1200, 60.0, mittag(3));
  stats_->record(800, 30.0, jetzt_ - 60.0);
  for (int i = 0; i < 11; ++i) eintrag("Satz\nNummer " + std::to_string(i + 1), jetzt_ - 3600.0 + i);
  QSignalSpy stand(b_.get(), &fenster::Hauptbruecke::statsChanged);
  QSignalSpy rang(b_.get(), &fenster::Hauptbruecke::leaderboardChanged);
  QSignalSpy aktiv(b_.get(), &fenster::Hauptbruecke::lbActivitySync);
  QSignalSpy abzeichen(b_.get(), &fenster::Hauptbruecke::abzeichenChanged);
  b_->refresh();
  EXPECT_EQ(stand.count(), 1);
  EXPECT_EQ(aktiv.count(), 1);
  EXPECT_EQ(rang.count(), 1) << "the first announcement always goes out";
  EXPECT_EQ(abzeichen.count(), 1);
  EXPECT_FALSE(b_->_get_abzeichen_liste().isEmpty());

  EXPECT_EQ(b_->_get_words_today(), 800);
  EXPECT_EQ(b_->_get_dictates_today(), 1);
  EXPECT_EQ(b_->_get_streak_days(), 2);
  // 2000 words in all: level 3 begins there.
  EXPECT_EQ(b_->_get_level(), 3);
  EXPECT_EQ(b_->_get_xp_percent(), 0);
  EXPECT_EQ(b_->_get_xp_into(), 0);
  EXPECT_EQ(b_->_get_xp_span(), 2500);
  EXPECT_EQ(b_->_get_minutes_saved(), stats_->minutes_saved());
  EXPECT_EQ(b_->_get_words_delta_text(), "home.vs_yesterday -33%");
  EXPECT_TRUE(b_->_get_words_delta_negative());

  const QVariantList kurz = b_->_get_last_dictates();
  ASSERT_EQ(kurz.size(), 8);
  EXPECT_EQ(kurz.front().toMap().value("text").toString(), "Satz Nummer 11");
  const QVariantList alle = b_->_get_history_items();
  ASSERT_EQ(alle.size(), 11);
  EXPECT_EQ(alle.front().toMap().value("nr").toInt(), 11);
  EXPECT_EQ(alle.back().toMap().value("nr").toInt(), 1);
  EXPECT_EQ(alle.back().toMap().value("full").toString(), "Satz\nNummer 1");

  // Nothing new: the live figure and the badges stay unannounced.
  b_->refresh();
  EXPECT_EQ(stand.count(), 2);
  EXPECT_EQ(rang.count(), 1);
  EXPECT_EQ(abzeichen.count(), 1);
}

TEST_F(BrueckeRefresh, TodayAgainstYesterday) {
  struct Fall {
    long long heute, gestern;
    const char* text;
    bool negativ;
  };
  for (const Fall& f : {Fall{10, 10, "home.vs_yesterday +0%", false}, {0, 10, "home.vs_yesterday -100%", true},
                        {15, 10, "home.vs_yesterday +50%", false}, {5, 0, "", false}}) {
    neue_statistik();
    if (f.gestern) stats_->record(f.gestern, 1.0, mittag(3));
    if (f.heute) stats_->record(f.heute, 1.0, jetzt_ - 10.0);
    b_->refresh();
    EXPECT_EQ(b_->_get_words_delta_text().toStdString(), f.text) << f.heute << "/" << f.gestern;
    EXPECT_EQ(b_->_get_words_delta_negative(), f.negativ) << f.heute << "/" << f.gestern;
  }
}

TEST_F(BrueckeRefresh, NoHistoryGivesEmptyListsAndNoNameMarker) {
  fenster::Hauptbruecke ohne;
  ohne.refresh();
  EXPECT_TRUE(ohne._get_history_items().isEmpty());
  EXPECT_TRUE(ohne._get_last_dictates().isEmpty());
  EXPECT_EQ(ohne._get_level(), 1);
  EXPECT_EQ(ohne._get_xp_span(), 500);
  EXPECT_EQ(ohne._get_words_delta_text(), "");
  EXPECT_FALSE(stats_->merker_hat(abzeichen::MERKER_QUORVEL));

  eintrag("Mit QUORVEL geschrieben", jetzt_ - 5.0);
  b_->refresh();
  EXPECT_TRUE(stats_->merker_hat(abzeichen::MERKER_QUORVEL));
}

// The running dictation counts at once and is handed over to the booked
// figures without a word counted twice.
TEST_F(BrueckeRefresh, TheRunningTallyIsShownAndHandedOver) {
  b_->refresh();
  QSignalSpy stand(b_.get(), &fenster::Hauptbruecke::statsChanged);
  QSignalSpy rang(b_.get(), &fenster::Hauptbruecke::leaderboardChanged);
  const double marke = jetzt_ - 5.0;
  b_->meldeGesprocheneWoerter(0, marke);
  EXPECT_EQ(stand.count(), 0) << "nothing changed but the mark";
  b_->meldeVorlaeufigeWoerter(52);
  EXPECT_EQ(b_->_get_words_today(), 52);
  EXPECT_EQ(b_->_get_lb_you_words_live(), 52);
  EXPECT_EQ(rang.count(), 1);
  b_->meldeGesprocheneWoerter(15);
  EXPECT_EQ(b_->_get_words_today(), 52) << "the larger sum is shown";
  EXPECT_EQ(rang.count(), 1);
  EXPECT_EQ(stand.count(), 2);
  b_->meldeGesprocheneWoerter(15);
  EXPECT_EQ(stand.count(), 2) << "the same sum again is no change";
  b_->meldeGesprocheneWoerter(60);
  EXPECT_EQ(b_->_get_words_today(), 60);

  // No words since the mark in the statistics: the tally outlives a refresh.
  b_->refresh();
  EXPECT_EQ(b_->_get_words_today(), 60);
  // The dictation is booked: counted once, and the next refresh ends the tally.
  stats_->record(60, 20.0, jetzt_);
  EXPECT_EQ(b_->_get_words_today(), 60);
  b_->refresh();
  EXPECT_EQ(b_->gesprochene_woerter().first, 0);
  EXPECT_EQ(b_->vorlaeufige_woerter().first, 0);
  EXPECT_EQ(b_->_get_words_today(), 60);

  // Without a mark every refresh clears; 0 confirmed words also clears the
  // estimate, and a negative sum counts as 0.
  fenster::Hauptbruecke ohne_marke;
  ohne_marke.meldeVorlaeufigeWoerter(37);
  ohne_marke.meldeGesprocheneWoerter(-5, -1.0);
  EXPECT_EQ(ohne_marke.vorlaeufige_woerter(), (std::pair<int, double>{0, 0.0}));
  ohne_marke.meldeVorlaeufigeWoerter(9);
  ohne_marke.refresh();
  EXPECT_EQ(ohne_marke.vorlaeufige_woerter().first, 0);
}

TEST_F(BrueckeRefresh, ANewDayIsNoticedByTheNextTick) {
  auto uhr = std::make_shared<platform::VirtualClock>();
  b_->set_zeitgeber(std::shared_ptr<verdrahtung::Zeitgeber>(verdrahtung::uhr_zeitgeber(uhr)));
  QSignalSpy aktiv(b_.get(), &fenster::Hauptbruecke::lbActivitySync);
  b_->statistik_starten();
  EXPECT_TRUE(b_->calendar_timer_aktiv());
  const int nach_start = b_->verlauf_erneuert();
  aktiv.clear();
  uhr->advance(std::chrono::seconds(30));
  EXPECT_EQ(aktiv.count(), 1);
  EXPECT_EQ(b_->verlauf_erneuert(), nach_start) << "same day: no refresh";

  stats_->record(7, 1.0, mittag(4));
  jetzt_ = mittag(5);
  uhr->advance(std::chrono::seconds(29));
  EXPECT_EQ(b_->verlauf_erneuert(), nach_start);
  uhr->advance(std::chrono::seconds(1));
  EXPECT_EQ(b_->verlauf_erneuert(), nach_start + 1);
  EXPECT_EQ(aktiv.count(), 3) << "the refresh's own and the tick's";
  EXPECT_EQ(b_->_get_words_delta_text(), "home.vs_yesterday -100%");
}

// The week's own figure stays the week's while the page shows another
// period, and both carry the running dictation.
TEST_F(BrueckeRefresh, TheWeekFigureIsTheWeeksWhateverPeriodIsShown) {
  config::Config cfg;
  cfg.set("lb_period", "gesamt");
  b_->set_config(&cfg);
  b_->_lb_basis_uebernehmen("gesamt", 1000);
  b_->_lb_basis_uebernehmen("woche", 40);
  EXPECT_EQ(b_->_get_lb_you_words_live(), 1000);
  EXPECT_EQ(b_->_get_lb_you_week_words_live(), 40);
  b_->meldeGesprocheneWoerter(0, jetzt_ - 5.0);
  b_->meldeVorlaeufigeWoerter(7);
  EXPECT_EQ(b_->_get_lb_you_words_live(), 1007);
  EXPECT_EQ(b_->_get_lb_you_week_words_live(), 47);
  b_->set_config(nullptr);
}

}  // namespace
}  // namespace quorvel::start
