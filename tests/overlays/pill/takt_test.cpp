#include <gtest/gtest.h>

#include <QTimer>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "pill_zugang.h"

namespace quorvel::ui::pill {
namespace {

using Zugang = PillTestzugang;
using std::chrono::milliseconds;
constexpr double START = testing::VirtuelleZeit::START;

class Takt : public PillTest {
 protected:
  // Ticks as the frame timer would, the virtual clock moving one interval
  // per tick.
  void ticke(Pill& p, int n = 1) {
    for (int i = 0; i < n; ++i) {
      umgebung.zeit->vor(milliseconds(Zugang::timer(p)->interval()));
      Zugang::tick(p);
    }
  }
};

TEST_F(Takt, TheStepFollowsTheTimersIntervalAndDrivesPhaseAndSweep) {
  Pill p(umgebung.umgebung());
  Zugang::tick(p);
  EXPECT_EQ(Zugang::dt(p), 0.026);
  EXPECT_DOUBLE_EQ(Zugang::phase(p), 5.5 * 0.026);
  EXPECT_DOUBLE_EQ(Zugang::sweep(p), 0.6 * 0.026);
  Zugang::timer(p)->setInterval(40);
  Zugang::sweep(p) = 0.99;
  Zugang::tick(p);
  EXPECT_EQ(Zugang::dt(p), 0.04);
  EXPECT_NEAR(Zugang::sweep(p), 0.014, 1e-12) << "wraps at 1";
}

TEST_F(Takt, LoadingAndTranscribingBreatheWithoutAMicrophone) {
  Pill p(umgebung.umgebung());
  p.set_state("loading");
  Zugang::tick(p);
  double ph = Zugang::phase(p);
  double v = 0.15 + 0.1 * (0.5 + 0.5 * std::sin(2 * ph));
  EXPECT_DOUBLE_EQ(Zugang::env(p), v * 0.2);
  EXPECT_DOUBLE_EQ(Zugang::penv(p), v);
  EXPECT_DOUBLE_EQ(Zugang::senv(p), v * 0.1);
  EXPECT_DOUBLE_EQ(Zugang::cap_level(p), v * 0.2 * 0.3);
  p.set_state("transcribing");
  Zugang::env(p) = 0.0;
  Zugang::tick(p);
  ph = Zugang::phase(p);
  v = 0.3 + 0.45 * std::abs(std::sin(1.3 * ph));
  EXPECT_DOUBLE_EQ(Zugang::env(p), v * 0.3);
  EXPECT_DOUBLE_EQ(Zugang::penv(p), v);
}

TEST_F(Takt, OtherStatesLetTheEnvelopesFadeButHoldTheSlowOne) {
  Pill p(umgebung.umgebung());
  p.set_state("done");
  Zugang::env(p) = 0.8;
  Zugang::penv(p) = 0.6;
  Zugang::senv(p) = 0.4;
  Zugang::tick(p);
  EXPECT_DOUBLE_EQ(Zugang::env(p), 0.8 * 0.85);
  EXPECT_DOUBLE_EQ(Zugang::penv(p), 0.6 * 0.85);
  EXPECT_EQ(Zugang::senv(p), 0.4);
}

TEST_F(Takt, ListeningFollowsTheProviderThroughGainAndEnvelopes) {
  Pill p(umgebung.umgebung());
  double pegel = 0.5;
  p.set_level_provider([&] { return pegel; });
  p.set_state("listening");
  ticke(p);
  const double dt = 0.026;
  EXPECT_EQ(Zugang::agc(p), 0.5);
  EXPECT_DOUBLE_EQ(Zugang::env(p), 1 - std::exp(-dt / 0.025));
  EXPECT_EQ(Zugang::penv(p), 1.0);
  EXPECT_DOUBLE_EQ(Zugang::senv(p), Zugang::env(p) * (1 - std::exp(-dt / 0.5)));
  ticke(p, 200);
  EXPECT_EQ(Zugang::agc(p), 0.5);
  EXPECT_NEAR(Zugang::env(p), 1.0, 1e-9);
  pegel = 0.05;
  ticke(p);
  EXPECT_NEAR(Zugang::prev_norm(p), 0.1, 0.001);
  ticke(p, 600);  // about 15.6 s: the gain is back at its floor
  EXPECT_EQ(Zugang::agc(p), 0.1);
  EXPECT_NEAR(Zugang::prev_norm(p), 0.5, 1e-12);
}

struct Pegel {
  const char* fall;
  std::function<double()> provider;
  double norm;
  double agc;
};

void PrintTo(const Pegel& p, std::ostream* os) { *os << p.fall; }

class Anbieter : public Takt, public ::testing::WithParamInterface<Pegel> {};

// A provider that fails or hands out no usable number gives 0.0, and a level
// outside 0..1 is held to it, so nothing drives the envelopes below 0 or the
// gain above 1.
TEST_P(Anbieter, GivesAUsableLevelWithoutStoppingTheClock) {
  Pill p(umgebung.umgebung());
  p.set_level_provider(GetParam().provider);
  p.set_state("listening");
  ticke(p, 3);
  EXPECT_EQ(Zugang::prev_norm(p), GetParam().norm) << GetParam().fall;
  EXPECT_NEAR(Zugang::agc(p), GetParam().agc, 1e-12) << GetParam().fall;
  for (double v : {Zugang::env(p), Zugang::penv(p), Zugang::senv(p), Zugang::cap_level(p)}) {
    EXPECT_TRUE(v >= 0.0 && v <= 1.0) << GetParam().fall << ": " << v;
  }
  EXPECT_NEAR(Zugang::phase(p), 3 * 5.5 * 0.026, 1e-12);
}

constexpr double AGC_ABKLANG = 0.15 * 0.997 * 0.997 * 0.997;

INSTANTIATE_TEST_SUITE_P(
    Faelle, Anbieter,
    ::testing::Values(Pegel{"wirft", [] () -> double { throw std::runtime_error("kein Rekorder"); }, 0.0, AGC_ABKLANG},
                      Pegel{"NaN", [] { return std::numeric_limits<double>::quiet_NaN(); }, 0.0, AGC_ABKLANG},
                      Pegel{"unendlich", [] { return std::numeric_limits<double>::infinity(); }, 0.0, AGC_ABKLANG},
                      Pegel{"negativ", [] { return -0.4; }, 0.0, AGC_ABKLANG},
                      Pegel{"ueber eins", [] { return 1.7; }, 1.0, 1.0},
                      Pegel{"leer", nullptr, 0.0, AGC_ABKLANG}));

// An onset is a rise of the normalised level by more than 0.2, at least 0.34 s
// after the previous one; the list keeps onsets younger than 2.4 s.
TEST_F(Takt, OnsetsNeedARiseAboveAFifthAndKeepTheirDistance) {
  Pill p(umgebung.umgebung());
  p.set_level_provider([] { return 1.0; });
  p.set_state("listening");
  Zugang::prev_norm(p) = 0.81;
  ticke(p);
  EXPECT_TRUE(Zugang::impulses(p).empty());
  Zugang::prev_norm(p) = 0.79;
  ticke(p);
  ASSERT_EQ(Zugang::impulses(p).size(), 1u);
  const double erster = Zugang::impulses(p)[0];
  EXPECT_EQ(Zugang::last_onset(p), erster);
  umgebung.zeit->vor(milliseconds(288));  // 0.314 s after the onset with the tick
  Zugang::prev_norm(p) = 0.0;
  ticke(p);
  EXPECT_EQ(Zugang::impulses(p).size(), 1u) << "too close to the last onset";
  umgebung.zeit->vor(milliseconds(30));
  Zugang::prev_norm(p) = 0.0;
  ticke(p);
  EXPECT_EQ(Zugang::impulses(p).size(), 2u);
  umgebung.zeit->vor(milliseconds(2390 - 370 - 26));
  ticke(p);
  EXPECT_EQ(Zugang::impulses(p).size(), 2u) << "the first onset is 2.39 s old";
  umgebung.zeit->vor(milliseconds(20));
  Zugang::tick(p);
  ASSERT_EQ(Zugang::impulses(p).size(), 1u) << "the first onset is 2.41 s old";
  EXPECT_GT(Zugang::impulses(p)[0], erster);
}

TEST_F(Takt, BandsKeepOneSpringSetPerBarCount) {
  Pill p(umgebung.umgebung());
  EXPECT_TRUE(Zugang::bands(p, 0).empty());
  EXPECT_TRUE(Zugang::bands(p, -3).empty());
  EXPECT_TRUE(Zugang::springs(p).empty());
  Zugang::env(p) = 1.0;
  std::vector<double> zwoelf = Zugang::bands(p, 12);
  ASSERT_EQ(zwoelf.size(), 12u);
  // The half-sine window is 0 at both ends: their target is the floor 0.05,
  // of which the first step from rest reaches less than 0.03.
  EXPECT_EQ(zwoelf.front(), 0.03);
  EXPECT_EQ(zwoelf.back(), 0.03);
  const double m = std::sin(5.0 / 11.0 * 3.141592653589793);
  const double ziel = std::max(0.05, m * (0.55 + 0.45 * std::sin(1.7 * 5)));
  EXPECT_DOUBLE_EQ(zwoelf[5], Spring{}.step(ziel, 1.0 / 36.0));
  Zugang::bands(p, 25);
  EXPECT_EQ(Zugang::springs(p).size(), 2u);
  EXPECT_EQ(Zugang::springs(p).at(25).size(), 25u);
  const double x0 = Zugang::springs(p).at(12)[5].x;
  Zugang::bands(p, 25);
  EXPECT_EQ(Zugang::springs(p).at(12)[5].x, x0);
  Zugang::bands(p, 12);
  EXPECT_GT(Zugang::springs(p).at(12)[5].x, x0);
}

TEST_F(Takt, ASingleBarSettlesOnTheFloorTarget) {
  Pill p(umgebung.umgebung());
  Zugang::env(p) = 1.0;
  std::vector<double> v;
  for (int i = 0; i < 400; ++i) v = Zugang::bands(p, 1);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_NEAR(v[0], 0.05, 1e-6);
}

TEST_F(Takt, ParticlesMoveAgeAndDie) {
  Pill p(umgebung.umgebung());
  p.set_state("listening");
  Zugang::partikel(p, 10.0, 100.0, 50.0, 60.0, 1.0);
  Zugang::partikel(p, 0.0, 0.0, 0.0, 0.0, 1.4 * 0.026);  // ends at exactly 0
  Zugang::tick(p);
  ASSERT_EQ(Zugang::parts(p).size(), 1u);
  EXPECT_DOUBLE_EQ(Zugang::partikel_x(p, 0), 10.0 + 100.0 * 0.026);
  EXPECT_DOUBLE_EQ(Zugang::partikel_y(p, 0), 50.0 * 0.026);
  EXPECT_DOUBLE_EQ(Zugang::partikel_vy(p, 0), 50.0 + 60.0 * 0.026);
  EXPECT_DOUBLE_EQ(Zugang::partikel_vx(p, 0), 100.0 * 0.985);
  EXPECT_DOUBLE_EQ(Zugang::partikel_l(p, 0), 1.0 - 1.4 * 0.026);
}

TEST_F(Takt, AtMost160NewestParticlesSurvive) {
  Pill p(umgebung.umgebung());
  for (int i = 0; i < 200; ++i) Zugang::partikel(p, i, 0, 0, 0, 1.0);
  Zugang::tick(p);
  ASSERT_EQ(Zugang::parts(p).size(), 160u);
  EXPECT_EQ(Zugang::partikel_x(p, 0), 40.0);
  EXPECT_EQ(Zugang::partikel_x(p, 159), 199.0);
}

TEST_F(Takt, ADemoSpeaksUntilItsEndAndThenHides) {
  Pill p(umgebung.umgebung());
  p.set_level_provider([] { return 0.0; });
  p.demo(1.0);
  Zugang::phase(p) = 0.5;
  const double silbe = std::pow(std::sin(1.55), 2) * (0.5 + 0.5 * std::sin(0.45));
  EXPECT_DOUBLE_EQ(Zugang::raw_level(p), 0.08 + silbe);
  Zugang::phase(p) = 3.0;  // in the quiet stretch of every 4.0
  EXPECT_DOUBLE_EQ(Zugang::raw_level(p),
                   0.08 + std::pow(std::max(0.0, std::sin(9.3)), 2) * (0.5 + 0.5 * std::sin(2.7)) * 0.1);
  umgebung.zeit->vor(milliseconds(1000));
  EXPECT_EQ(Zugang::raw_level(p), 0.0) << "the demo signal stops at its end";
  Zugang::partikel(p, 0, 10, 0, 0, 1.0);
  umgebung.zeit->vor(milliseconds(1));
  Zugang::tick(p);
  EXPECT_EQ(Zugang::state(p), "idle");
  EXPECT_EQ(Zugang::demo_until(p), 0.0);
  EXPECT_FALSE(p.isVisible());
}

// A demo that ran out while the pill showed something else must not end the
// next real dictation at its first frame.
TEST_F(Takt, AnExpiredDemoSeenOutsideListeningIsForgotten) {
  Pill p(umgebung.umgebung());
  p.demo(1.0);
  p.set_state("transcribing");
  umgebung.zeit->vor(milliseconds(1500));
  Zugang::tick(p);
  EXPECT_EQ(Zugang::demo_until(p), 0.0);
  EXPECT_EQ(Zugang::state(p), "transcribing");
  p.set_state("listening");
  ticke(p);
  EXPECT_EQ(Zugang::state(p), "listening");
}

TEST_F(Takt, ARunningDemoIsKeptOutsideListening) {
  Pill p(umgebung.umgebung());
  p.demo(1.0);
  p.set_state("done");
  ticke(p);
  EXPECT_EQ(Zugang::demo_until(p), START + 1.0);
}

}  // namespace
}  // namespace quorvel::ui::pill
