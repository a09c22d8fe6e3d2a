#include "notes/sprachnotizen/tor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace quorvel::sprachnotizen::tor {
namespace {

constexpr double UNENDLICH = std::numeric_limits<double>::infinity();

// One frame whose level is `db` (a constant amplitude gives exactly that RMS).
std::vector<float> rahmen_bei(double db) { return std::vector<float>(RAHMEN, static_cast<float>(std::pow(10.0, db / 20.0))); }

struct Zustand {
  bool spricht;
  std::int64_t nr;
  std::int64_t start;
  std::int64_t stille;
  double guete;
  double rausch;
};
Zustand zustand(const Sprachtor& t) {
  return {t.spricht(), t.abschnitt_nr(), t.abschnitt_start(), t.stille_rahmen(), t.guete(), t.rausch_db()};
}

TEST(NotizTor, FreshGate) {
  Sprachtor t;
  EXPECT_FALSE(t.spricht());
  EXPECT_EQ(t.abschnitt_nr(), 0);
  EXPECT_EQ(t.abschnitt_start(), 0);
  EXPECT_EQ(t.stille_rahmen(), 1'000'000'000);
  EXPECT_EQ(t.stille_s(), UNENDLICH);
  EXPECT_EQ(t.guete(), 0.0);
  EXPECT_EQ(t.rausch_db(), -80.0);
  EXPECT_EQ(t.pegel(), 0.0);
  EXPECT_EQ(t.verarbeitet(), 0);
}

TEST(NotizTor, FramesAreCutAcrossBlocks) {
  Sprachtor t;
  EXPECT_FALSE(t.schieben({}));
  EXPECT_EQ(t.verarbeitet(), 0);
  std::vector<float> block(319, 0.1f);
  EXPECT_FALSE(t.schieben(block));
  EXPECT_TRUE(t.schieben(std::vector<float>(1, 0.1f)));
  EXPECT_EQ(t.verarbeitet(), 320);
  // Nothing was carried over: 960 more samples make exactly three frames.
  EXPECT_TRUE(t.schieben(std::vector<float>(1000, 0.1f)));
  EXPECT_EQ(t.verarbeitet(), 4 * 320);
  EXPECT_TRUE(t.schieben(std::vector<float>(280, 0.1f)));
  EXPECT_EQ(t.verarbeitet(), 5 * 320);
}

TEST(NotizTor, FrameLevels) {
  EXPECT_NEAR(rahmen_db(std::vector<double>(320, 0.5)), -6.0206, 1e-4);
  EXPECT_NEAR(rahmen_db(std::vector<double>(320, 1.0)), 4.3e-10, 1e-11);
  EXPECT_EQ(rahmen_db(std::vector<double>(320, 0.0)), -100.0);
  EXPECT_EQ(rahmen_db(std::vector<double>{}), -100.0);
  for (auto [db, pegel] : {std::pair{-100.0, 0.0}, {-60.0, 0.0}, {-30.0, 0.5}, {-6.0, 0.9}, {0.0, 1.0}, {3.0, 1.0}}) {
    Sprachtor t;
    t.schieben(rahmen_bei(db));
    EXPECT_NEAR(t.pegel(), pegel, 1e-4) << db;
  }
}

// Level-driven runs: each step feeds `anzahl` frames at `db` and checks the
// state after the step's last frame.
struct Schritt {
  int anzahl;
  double db;
  Zustand danach;
};

void durchlaufen(const std::vector<Schritt>& lauf) {
  Sprachtor t;
  int rahmen = 0;
  for (const Schritt& s : lauf) {
    for (int i = 0; i < s.anzahl; ++i) t.schieben(rahmen_bei(s.db));
    rahmen += s.anzahl;
    const Zustand z = zustand(t);
    EXPECT_EQ(z.spricht, s.danach.spricht) << "frame " << rahmen;
    EXPECT_EQ(z.nr, s.danach.nr) << "frame " << rahmen;
    EXPECT_EQ(z.start, s.danach.start) << "frame " << rahmen;
    EXPECT_EQ(z.stille, s.danach.stille) << "frame " << rahmen;
    EXPECT_NEAR(z.guete, s.danach.guete, 1e-4) << "frame " << rahmen;
    EXPECT_NEAR(z.rausch, s.danach.rausch, 1e-4) << "frame " << rahmen;
  }
}

TEST(NotizTor, SpeechBetweenQuietFrames) {
  constexpr std::int64_t V = 1'000'000'000;
  durchlaufen({
      {100, -50, {false, 0, 0, V + 100, 0.0, -50}},
      {1, -30, {false, 0, 0, 0, 0.0, -50}},          // frame 101: speech, still closed
      {1, -30, {true, 1, 32000, 0, 0.0, -50}},       // frame 102 opens at frame 101's first sample
      {1, -30, {true, 1, 32000, 0, 20.0, -50}},      // frame 103: three speech frames give the quality
      {7, -30, {true, 1, 32000, 0, 20.0, -50}},
      {15, -50, {true, 1, 32000, 15, 20.0, -50}},    // frame 125: held
      {1, -50, {false, 1, 32000, 16, 20.0, -50}},    // frame 126 closes
      {4, -50, {false, 1, 32000, 20, 20.0, -50}},
  });
}

TEST(NotizTor, LoudStartThenQuieterRoom) {
  constexpr std::int64_t V = 1'000'000'000;
  durchlaufen({
      {30, -20, {false, 0, 0, V + 30, 0.0, -20}},
      {3, -45, {false, 0, 0, V + 33, 0.0, -45}},
      {1, -20, {false, 0, 0, 0, 0.0, -45}},
      {1, -20, {true, 1, 33 * 320, 0, 0.0, -45}},
      {1, -20, {true, 1, 33 * 320, 0, 25.0, -45}},
  });
}

TEST(NotizTor, SpeechLongerThanTheFloorWindowStopsCounting) {
  Sprachtor t;
  for (int i = 0; i < 50; ++i) t.schieben(rahmen_bei(-50));
  int offen_ab = 0;
  int zu_ab = 0;
  for (int rahmen = 51; rahmen <= 300; ++rahmen) {
    t.schieben(rahmen_bei(-30));
    if (rahmen == 249) {
      EXPECT_NEAR(t.rausch_db(), -50, 1e-3);
    } else if (rahmen == 250) {
      EXPECT_NEAR(t.rausch_db(), -30, 1e-3);
    }
    if (t.spricht() && !offen_ab) offen_ab = rahmen;
    if (offen_ab && !t.spricht() && !zu_ab) zu_ab = rahmen;
  }
  EXPECT_EQ(offen_ab, 52);
  EXPECT_EQ(zu_ab, 265);
  EXPECT_EQ(t.abschnitt_nr(), 1);
}

TEST(NotizTor, DigitalSilenceUsesTheLowerBound) {
  Sprachtor t;
  for (int i = 0; i < 20; ++i) t.schieben(std::vector<float>(RAHMEN, 0.0f));
  EXPECT_EQ(t.rausch_db(), -100.0);
  EXPECT_EQ(t.stille_s(), UNENDLICH);
  EXPECT_EQ(t.pegel(), 0.0);
}

TEST(NotizTor, ThresholdIsStrictAtTheLowerBound) {
  for (auto [db, sprache] : {std::pair{-57.9, true}, {-58.0, false}}) {
    Sprachtor t;
    for (int i = 0; i < 20; ++i) t.schieben(std::vector<float>(RAHMEN, 0.0f));
    // Floats cannot hit -58 dB exactly: take the loudest amplitude not above it.
    auto amp = static_cast<float>(std::pow(10.0, db / 20.0));
    while (!sprache && rahmen_db(std::vector<double>(RAHMEN, amp)) > db) amp = std::nextafter(amp, 0.0f);
    t.schieben(std::vector<float>(RAHMEN, amp));
    EXPECT_EQ(t.stille_rahmen() == 0, sprache) << db;
  }
}

TEST(NotizTor, SilenceCountReadsAsInfinityAfterAnHour) {
  Sprachtor t;
  for (int i = 0; i < 10; ++i) t.schieben(rahmen_bei(-70));
  t.schieben(rahmen_bei(-20));
  const std::vector<float> leise = rahmen_bei(-70);
  // 180,000 frames in large blocks keep the run short.
  std::vector<float> block;
  for (int i = 0; i < 1000; ++i) block.insert(block.end(), leise.begin(), leise.end());
  for (int i = 0; i < 180; ++i) t.schieben(block);
  EXPECT_EQ(t.stille_s(), 3600.0);
  t.schieben(leise);
  EXPECT_EQ(t.stille_s(), UNENDLICH);
  EXPECT_EQ(t.abschnitt_nr(), 0);
}

TEST(NotizTor, NanAndInfiniteFrames) {
  Sprachtor t;
  std::vector<float> nan_rahmen(RAHMEN, 0.1f);
  nan_rahmen[7] = std::numeric_limits<float>::quiet_NaN();
  t.schieben(nan_rahmen);
  EXPECT_EQ(t.rausch_db(), -80.0);
  EXPECT_TRUE(std::isnan(t.pegel()));
  EXPECT_FALSE(t.spricht());
  t.schieben(rahmen_bei(-40));
  EXPECT_NEAR(t.rausch_db(), -40, 1e-3);
  EXPECT_NEAR(t.pegel(), 1.0 / 3, 1e-4);

  std::vector<float> inf_rahmen(RAHMEN, 0.1f);
  inf_rahmen[0] = std::numeric_limits<float>::infinity();
  for (int i = 0; i < 3; ++i) t.schieben(inf_rahmen);
  EXPECT_TRUE(t.spricht());
  EXPECT_EQ(t.pegel(), 1.0);
  EXPECT_EQ(t.guete(), UNENDLICH);
  EXPECT_NEAR(t.rausch_db(), -40, 1e-3);
}

}  // namespace
}  // namespace quorvel::sprachnotizen::tor
