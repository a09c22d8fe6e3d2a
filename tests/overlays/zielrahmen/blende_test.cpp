#include "overlays/zielrahmen/blende.h"

#include <gtest/gtest.h>

#include "overlays/zielrahmen/farbe.h"

namespace quorvel::zielrahmen {
namespace {

TEST(ZielrahmenBlende, ShortFlashesShortenBothEdgesInProportion) {
  struct Fall {
    double dauer;
    Flanken f;
  };
  const Fall faelle[] = {
      {1000, {220, 560, 220, 1000}}, {700, {220, 260, 220, 700}}, {561, {220, 121, 220, 561}},
      {560, {220, 120, 220, 560}},   {559, {220, 120, 220, 560}}, {558, {219, 120, 219, 558}},
      {557, {218, 121, 218, 557}},   {500, {190, 120, 190, 500}}, {400, {140, 120, 140, 400}},
      {399, {140, 120, 140, 400}},   {360, {120, 120, 120, 360}}, {300, {120, 120, 120, 360}},
      {0, {120, 120, 120, 360}},     {-50, {120, 120, 120, 360}}, {357, {120, 120, 120, 360}},
      {699.9, {220, 259, 220, 699}},
  };
  for (const Fall& f : faelle) EXPECT_EQ(flanken(f.dauer), f.f) << f.dauer;
  EXPECT_EQ(flanken(), (Flanken{220, 260, 220, 700}));
  EXPECT_EQ(flanken(700, true), (Flanken{0, 700, 0, 700}));
  EXPECT_EQ(flanken(-5, true), (Flanken{0, 1, 0, 1}));
}

TEST(ZielrahmenBlende, OpacityRisesHoldsAndFallsOverTheTimeline) {
  const Flanken f = flanken(700);
  struct Fall {
    double t;
    double deck;
  };
  const Fall faelle[] = {
      {-1, 0.0}, {0, 0.0}, {55, 0.578125}, {110, 0.875}, {220, 1.0}, {479.9, 1.0},
      {480, 1.0}, {535, 1 - 0.578125}, {590, 0.125}, {700, 0.0}, {900, 0.0},
  };
  for (const Fall& c : faelle) EXPECT_NEAR(deckkraft(c.t, f), c.deck, 1e-12) << c.t;
  const Flanken ruhig = flanken(700, true);
  EXPECT_EQ(deckkraft(0, ruhig), 1.0);
  EXPECT_EQ(deckkraft(699.9, ruhig), 1.0);
  EXPECT_EQ(deckkraft(700, ruhig), 0.0);
}

TEST(ZielrahmenBlende, EasingClampsItsInput) {
  EXPECT_EQ(intern::out_cubic(-1), 0.0);
  EXPECT_EQ(intern::out_cubic(0.25), 0.578125);
  EXPECT_EQ(intern::out_cubic(0.5), 0.875);
  EXPECT_EQ(intern::out_cubic(3), 1.0);
}

TEST(ZielrahmenBlende, BreathingCurveAndColour) {
  EXPECT_EQ(atem_kurve(0), 0.0);
  EXPECT_EQ(atem_kurve(2352), 0.0);
  EXPECT_EQ(atem_kurve(1176), 1.0);
  EXPECT_NEAR(atem_kurve(588), 0.5, 1e-12);
  EXPECT_NEAR(atem_kurve(-588), 0.5, 1e-12);
  EXPECT_EQ(atem_kurve(500, 0), 0.0);
  EXPECT_EQ(atem_kurve(500, -10), 0.0);

  EXPECT_EQ(atem_farbe("#1B4DFF", 0), "#1b4dff");
  EXPECT_NEAR(intern::hsv(intern::col(atem_farbe("#1B4DFF", 1176))).v, 0.88, 0.003);
  EXPECT_EQ(atem_farbe("#1B4DFF", 1176, ATEM_MS, 1.5), "#000000");
  EXPECT_EQ(atem_farbe("#ffffff", 1176, ATEM_MS, -0.5), "#ffffff");
  EXPECT_EQ(atem_farbe("kaputt", 0), "#1b4dff");
}

}  // namespace
}  // namespace quorvel::zielrahmen
