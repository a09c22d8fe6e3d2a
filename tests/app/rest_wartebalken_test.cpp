#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "app/fenster/t_oder.h"
#include "app/fenster/wartebalken.h"
#include "core/config.h"
#include "platform/clock.h"

namespace quorvel::start {
namespace {

using std::chrono::microseconds;

// Hands the bar's ticker one tick at a time, so every report happens at a
// known virtual moment. A wait on the test's own thread (the completion)
// just moves the clocks.
class Takter {
 public:
  explicit Takter(std::function<void(double)> vor) : vor_(std::move(vor)), test_(std::this_thread::get_id()) {}

  bool warte(double s) {
    if (std::this_thread::get_id() == test_) {
      vor_(s);
      return false;
    }
    std::unique_lock l(m_);
    bereit_ = true;
    cv_.notify_all();
    cv_.wait(l, [&] { return frei_ || halt_; });
    if (halt_) return true;
    frei_ = false;
    bereit_ = false;
    l.unlock();
    vor_(s);
    return false;
  }

  // Lets the ticker run `n` ticks; on return the last tick's body is done.
  void ticks(int n) {
    for (int i = 0; i < n; ++i) {
      std::unique_lock l(m_);
      ASSERT_TRUE(cv_.wait_for(l, std::chrono::seconds(30), [&] { return bereit_; })) << "ticker gone";
      frei_ = true;
      cv_.notify_all();
      ASSERT_TRUE(cv_.wait_for(l, std::chrono::seconds(30), [&] { return bereit_ && !frei_; })) << "tick hangs";
    }
  }

  void halt() {
    std::scoped_lock l(m_);
    halt_ = true;
    cv_.notify_all();
  }

 private:
  std::function<void(double)> vor_;
  std::thread::id test_;
  std::mutex m_;
  std::condition_variable cv_;
  bool bereit_ = false, frei_ = false, halt_ = false;
};

class BalkenTest : public ::testing::Test {
 protected:
  void SetUp() override { cfg.set("ladebalken_aktiv", true); }
  void TearDown() override {
    takter.halt();
    balken.reset();
  }

  // The bar of a recording of `dauer` seconds, with its ticker or driven by
  // its anchors alone.
  fenster::Balkenmodell& bauen(double dauer, bool ticker = true, fenster::Messquelle perf = {}) {
    fenster::BalkenOptionen o;
    o.uhr = [this] { return diktat.seconds(); };
    o.echtzeit = [this] { return echt.seconds(); };
    o.warte = [this](double s) { return takter.warte(s); };
    o.perf = std::move(perf);
    auto sender = [this](int f, int g) {
      std::scoped_lock l(m);
      gesendet.emplace_back(f, g);
    };
    auto ansage = [this](const std::string& text) {
      std::scoped_lock l(m);
      notizen.push_back(text);
    };
    balken = std::make_unique<fenster::Balkenmodell>(fenster::Fortschrittsbahn(sender, &cfg), ansage, dauer, std::move(o));
    if (ticker) balken->betreten();
    return *balken;
  }
  std::vector<std::pair<int, int>> meldungen() {
    std::scoped_lock l(m);
    return gesendet;
  }
  std::vector<std::string> notiz_liste() {
    std::scoped_lock l(m);
    return notizen;
  }
  void vor_echt(double s) { echt.advance(microseconds(static_cast<long long>(s * 1e6))); }

  config::Config cfg;
  platform::VirtualClock diktat, echt;
  bool diktat_steht = false;
  Takter takter{[this](double s) {
    const microseconds d(static_cast<long long>(std::llround(s * 1e6)));
    if (!diktat_steht) diktat.advance(d);
    echt.advance(d);
  }};
  std::mutex m;
  std::vector<std::pair<int, int>> gesendet;
  std::vector<std::string> notizen;
  std::unique_ptr<fenster::Balkenmodell> balken;
};

TEST(Balkenschaetzung, ExpectedTimeAndScalesFollowTheMeasurements) {
  EXPECT_NEAR(fenster::BALKEN_TEMPO, 3.6415888, 1e-6);
  EXPECT_NEAR(fenster::balken_mindest_massstab_s(), 1.5498733, 1e-6);
  struct Fall {
    fenster::BalkenMessung messung;
    double dauer, erwartet, massstab;
  };
  const Fall faelle[] = {
      {{0.0, 0.0}, 10.0, 4.0, 4.0},       // nothing measured
      {{2.0, 0.0}, 45.0, 4.0, 4.0},       // two windows of 2 s
      {{0.0, 0.1}, 10.0, 3.0, 3.0},       // only the old real-time factor
      {{0.01, 0.0}, 10.0, 0.3, 1.5498733},  // a very fast machine
      {{-5.0, -1.0}, 10.0, 4.0, 4.0},     // nonsense counts as unmeasured
  };
  config::Config cfg;
  for (const auto& f : faelle) {
    fenster::Balkenmodell b(fenster::Fortschrittsbahn({}, &cfg), {}, f.dauer, {.uhr = {}, .echtzeit = {}, .warte = {}, .verzug_s = {},
                                                             .takt_s = {}, .perf = [&] { return f.messung; }});
    EXPECT_NEAR(b.erwartet(), f.erwartet, 1e-9) << f.dauer;
    EXPECT_NEAR(b.massstab(), f.massstab, 1e-6) << f.dauer;
    EXPECT_GE(b.sperr_massstab(), fenster::balken_mindest_massstab_s());
  }
  fenster::Messquelle kaputt = []() -> fenster::BalkenMessung { throw std::runtime_error("weg"); };
  EXPECT_EQ(fenster_zeit(kaputt), fenster::BALKEN_VORGABE_FENSTER_S);
}

TEST(Balkenschaetzung, RemainingTimeNoteRoundsTowardsTheUser) {
  // Ten windows of class D (bound 12 s): 120 s in all.
  const fenster::Messquelle perf = [] { return fenster::BalkenMessung{10.0, 0.0}; };
  const std::pair<double, std::string> faelle[] = {{0.3, "1"},  {9.5, "10"}, {12.5, "10"},
                                                   {17.5, "20"}, {75.0, "60"}, {105.0, "120"}};
  for (const auto& [rest, x] : faelle)
    EXPECT_EQ(balken_restansage(perf, 300.0, 120.0 - rest), fenster::t_oder("main.balken.rest", "rechnet noch, etwa {x} s", {{"x", x}}))
        << rest;
  EXPECT_EQ(balken_restansage(perf, 300.0, 120.0), "");
  EXPECT_EQ(balken_restansage(perf, 300.0, 500.0), "");
}

TEST_F(BalkenTest, CurveRisesSmoothlyToNinetyPercentOfItsBandAndIsFullOnlyAfterCompletion) {
  auto& b = bauen(10.0);  // unmeasured: scale 4 s
  takter.ticks(160);      // 4.0 s of bar time
  const auto m = meldungen();
  ASSERT_EQ(m.size(), 160u);
  for (std::size_t i = 1; i < m.size(); ++i) {
    EXPECT_GE(m[i].first, m[i - 1].first);
    EXPECT_LE(m[i].first - m[i - 1].first, 30) << "a jerk at tick " << i;
    EXPECT_EQ(m[i].second, fenster::BALKEN_SCHRITTE);
  }
  // After one scale the curve has covered 90 % of its band, which leaves a
  // fifth of the bar for real progress.
  EXPECT_EQ(m.back().first, 720);

  takter.ticks(4000);
  EXPECT_LT(meldungen().back().first, fenster::BALKEN_SCHRITTE);
  EXPECT_FALSE(b.vollenden(false));
  takter.ticks(4);  // 0.1 s, longer than the final ramp
  EXPECT_EQ(meldungen().back().first, fenster::BALKEN_SCHRITTE);
}

TEST_F(BalkenTest, CompletionWaitsUntilTheFullBarWasDrawnAndIsNotRestarted) {
  auto& b = bauen(10.0);
  takter.ticks(10);
  const double vorher = echt.seconds();
  EXPECT_TRUE(b.vollenden(true));
  const double gewartet = echt.seconds() - vorher;
  EXPECT_GE(gewartet, fenster::BALKEN_VOLL_VORLAUF_S);
  EXPECT_LE(gewartet, fenster::BALKEN_VOLL_FRIST_S + 0.01);
  EXPECT_EQ(meldungen().back().first, fenster::BALKEN_SCHRITTE);
  const double zweiter = echt.seconds();
  EXPECT_TRUE(b.vollenden(true));
  EXPECT_LT(echt.seconds() - zweiter, 0.006);
}

TEST_F(BalkenTest, SwitchedOffNothingReachesThePillAndCompletionReturnsAtOnce) {
  cfg.set("ladebalken_aktiv", false);
  auto& b = bauen(10.0);
  takter.ticks(200);  // 5 s, past the stall time
  b.anker(fenster::BALKEN_ANSTELLEN_DECKEL, b.sperr_massstab());
  const double vorher = echt.seconds();
  EXPECT_FALSE(b.vollenden(true));
  EXPECT_EQ(echt.seconds(), vorher);
  EXPECT_TRUE(meldungen().empty());
  EXPECT_TRUE(notiz_liste().empty());
  EXPECT_EQ(b.meldungen(), 0);
}

TEST_F(BalkenTest, StallNoteAppearsAfterThreeSecondsAndGoesWithTheNextStep) {
  auto& b = bauen(10.0);
  takter.ticks(4);
  diktat_steht = true;  // the dictation clock stands: the reported step too
  takter.ticks(119);    // 2.975 s of real time without a change
  EXPECT_TRUE(notiz_liste().empty());
  takter.ticks(1);
  ASSERT_EQ(notiz_liste().size(), 1u);
  EXPECT_NE(notiz_liste().back(), "");
  diktat_steht = false;
  takter.ticks(1);
  EXPECT_EQ(notiz_liste().back(), "");
  diktat_steht = true;
  takter.ticks(121);
  EXPECT_NE(notiz_liste().back(), "");
  b.vollenden(false);
  EXPECT_EQ(notiz_liste().back(), "") << "the final phase clears the note";
  takter.ticks(200);
  EXPECT_EQ(notiz_liste().back(), "");
}

TEST_F(BalkenTest, AnchorCapAtOrBelowTheFootKeepsTheOldCapOrOpensToFull) {
  auto& b = bauen(10.0, false);
  EXPECT_EQ(b.anker_bei(0.5, 1.0, 0.0), 0.0);
  const double fuss = b.anker_bei(0.3, 1.0, 50.0);  // the curve stands near 0.4
  EXPECT_GT(fuss, 0.3);
  EXPECT_EQ(b.marken().back().deckel, 0.5);
  // A level certainly reached comes on screen as a ramp, never as a jump.
  b.anker_bei(0.5, 1.0, 50.0, 0.6);
  EXPECT_LT(b.anteil(50.0), 0.6);
  vor_echt(1.0);
  EXPECT_DOUBLE_EQ(b.anteil(50.0), 0.6);
  b.anker_bei(0.55, 1.0, 50.0);
  EXPECT_EQ(b.marken().back().deckel, 1.0);
  EXPECT_EQ(b.marken().back().fuss, 0.6);
}

TEST_F(BalkenTest, StreamedPiecesShareTheBarAndBadCountsAreClamped) {
  struct Fall {
    int fertig, gesamt;
    double deckel, mindestens;
  };
  const Fall faelle[] = {{5, 0, 0.95, 0.95}, {-3, 4, 0.2375, 0.0}, {1, 4, 0.475, 0.2375}, {4, 4, 0.95, 0.95}};
  for (const auto& f : faelle) {
    bauen(10.0, false);
    balken->anker_abschnitt_bei(f.fertig, f.gesamt, 0.0);
    EXPECT_DOUBLE_EQ(balken->marken().back().deckel, f.deckel) << f.fertig << "/" << f.gesamt;
    vor_echt(2.0);
    EXPECT_NEAR(balken->anteil(0.0), f.mindestens, 1e-9) << f.fertig << "/" << f.gesamt;
  }
  // A short stretch is slowed down so that no tick jumps.
  bauen(10.0, false);
  balken->anker_abschnitt_bei(0, 4, 0.0);
  EXPECT_GE(balken->marken().back().massstab, 1.5499);
  EXPECT_LE(balken->anteil(fenster::BALKEN_TAKT_S), fenster::BALKEN_ANKER_SCHRITT);
}

TEST(Fortschrittsbahn, TheSwitchIsAskedAtEveryReportAndClearsAStandingBarOnce) {
  config::Config cfg;
  std::vector<std::pair<int, int>> gesendet;
  fenster::Fortschrittsbahn bahn([&](int f, int g) { gesendet.emplace_back(f, g); }, &cfg);
  ASSERT_TRUE(bahn);
  EXPECT_FALSE(bahn(5, 1000)) << "a missing key is off";
  EXPECT_TRUE(gesendet.empty()) << "never sent: nothing to clear";
  cfg.set("ladebalken_aktiv", true);
  EXPECT_TRUE(bahn(7.9, 1000.0));
  cfg.set("ladebalken_aktiv", false);
  EXPECT_FALSE(bahn(8, 1000));
  EXPECT_FALSE(bahn(9, 1000));
  cfg.set("ladebalken_aktiv", true);
  EXPECT_TRUE(bahn(10, 1000));
  const std::vector<std::pair<int, int>> erwartet{{7, 1000}, {0, 0}, {10, 1000}};
  EXPECT_EQ(gesendet, erwartet);

  fenster::Fortschrittsbahn stumm({}, &cfg);
  EXPECT_FALSE(stumm);
  EXPECT_FALSE(stumm(1, 1000));
  EXPECT_FALSE(fenster::ladebalken_an(nullptr));
  cfg.set("ladebalken_aktiv", "ja");
  EXPECT_FALSE(fenster::ladebalken_an(&cfg)) << "an invalid value counts as the default";
}

}  // namespace
}  // namespace quorvel::start
