#include "sessions/audio/sitzung_ton/pegel.h"

#include <gtest/gtest.h>

#include "speicher_leser.h"

namespace quorvel::sitzung_ton {
namespace {

std::int64_t summe(const std::array<std::int64_t, PegelZaehler::ANZAHL>& a) {
  std::int64_t s = 0;
  for (auto v : a) s += v;
  return s;
}

TEST(PegelZaehler, CountsWholeWindowsOnly) {
  PegelZaehler z;
  z.nimm(std::vector<float>(2399, 0.5f));
  EXPECT_EQ(summe(z.rms()), 0);
  z.nimm(std::vector<float>(4801, 0.0f));
  EXPECT_EQ(summe(z.rms()), 2);
  EXPECT_EQ(summe(z.spitze()), 2);
}

TEST(PegelZaehler, SilenceAndDirectCurrentCountInStepZero) {
  for (float wert : {0.0f, 0.3f}) {
    PegelZaehler z;
    z.nimm(std::vector<float>(FENSTER * 3, wert));
    EXPECT_EQ(z.rms()[0], 3);
    EXPECT_EQ(z.spitze()[0], 3);
    const Mass m = z.mass();
    EXPECT_DOUBLE_EQ(m.laut, 1e-6);
    EXPECT_DOUBLE_EQ(m.grund, 1e-6);
    EXPECT_DOUBLE_EQ(m.spitze, 1e-6);
    EXPECT_EQ(anhebung(m), 1.0);
  }
}

TEST(PegelZaehler, FullScaleSquareCountsAtTheTop) {
  std::vector<float> x(FENSTER);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = i % 2 ? -1.0f : 1.0f;
  PegelZaehler z;
  z.nimm(x);
  EXPECT_EQ(z.rms()[480], 1);
  EXPECT_EQ(z.spitze()[480], 1);
}

TEST(PegelZaehler, StandRebuildsTheSameCounts) {
  PegelZaehler leer;
  EXPECT_EQ(leer.stand().dump(), R"({"rms":{},"spitze":{}})");
  EXPECT_EQ(leer.mass().laut, 0.0);
  EXPECT_EQ(anhebung(leer.mass()), 1.0);
  PegelZaehler z;
  std::vector<float> x(FENSTER * 5);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>((i / FENSTER + 1) * 0.01 * (i % 2 ? 1 : -1));
  z.nimm(x);
  const auto stand = z.stand();
  PegelZaehler wieder(stand);
  EXPECT_EQ(wieder.stand(), stand);
  EXPECT_EQ(wieder.rms(), z.rms());
}

TEST(PegelZaehler, RefusesAStandItCannotRead) {
  for (const char* text : {R"({"rms":{"481":1}})", R"({"rms":{"-1":1}})", R"({"rms":{"x":1}})",
                           R"({"spitze":{"3":1.5}})", R"({"rms":[1]})", R"([1])"}) {
    EXPECT_THROW(PegelZaehler(nlohmann::json::parse(text)), UngueltigerPegelstand) << text;
  }
}

TEST(Anhebung, LiftsToTheSpeechTargetWithinPeakAndNoiseLimits) {
  struct Fall {
    Mass m;
    double soll;
  };
  for (const Fall& f : {Fall{{0.05, 0.0005, 0.2}, 2.0}, Fall{{0.01, 0.001, 0.5}, 1.4}, Fall{{0.01, 0.002, 0.1}, 2.0},
                        Fall{{0.2, 0.0, 0.0}, 1.0}, Fall{{0.0019, 0.0, 0.0}, 1.0}, Fall{{0.001, 0.0, 0.9}, 1.0},
                        Fall{{0.001, 0.0, 0.0}, 1.0}, Fall{{0.01, 0.0, 0.0}, 4.0}}) {
    EXPECT_NEAR(anhebung(f.m), f.soll, 1e-12) << f.m.laut;
  }
}

TEST(MissMikro, ReadsThirtySecondsAtATimeAndReportsProgress) {
  testing::SpeicherLager lager(std::vector<float>(61 * 48000 * 2, 0.1f));
  LagerLeser leser(lager, 2);
  std::vector<double> fortschritt;
  const Mass m = miss_mikro(leser, {{}, [&](double f) { fortschritt.push_back(f); }});
  EXPECT_EQ(lager.lesungen, 3);
  ASSERT_EQ(fortschritt.size(), 3u);
  EXPECT_DOUBLE_EQ(fortschritt[0], 30.0 / 61);
  EXPECT_DOUBLE_EQ(fortschritt[1], 60.0 / 61);
  EXPECT_DOUBLE_EQ(fortschritt[2], 1.0);
  EXPECT_DOUBLE_EQ(m.laut, 1e-6);  // constant: direct current only

  testing::SpeicherLager leer({});
  LagerLeser nichts(leer);
  bool gerufen = false;
  const Mass null = miss_mikro(nichts, {{}, [&](double) { gerufen = true; }});
  EXPECT_FALSE(gerufen);
  EXPECT_EQ(null.laut, 0.0);
  EXPECT_EQ(null.spitze, 0.0);
}

TEST(MissMikro, CancelledBeforeTheFirstRead) {
  testing::SpeicherLager lager(std::vector<float>(48000, 0.1f));
  LagerLeser leser(lager);
  try {
    miss_mikro(leser, {[] { return true; }, {}});
    FAIL();
  } catch (const SpeichernAbgebrochen& e) {
    EXPECT_STREQ(e.what(), "Speichern abgebrochen");
  }
  EXPECT_EQ(lager.lesungen, 0);
}

}  // namespace
}  // namespace quorvel::sitzung_ton
