#include <QRadialGradient>

#include <cmath>
#include <vector>

#include "overlays/pill/farbe.h"
#include "overlays/pill/konstanten.h"
#include "zeichnen.h"

namespace quorvel::ui::pill {
namespace {

using testing::radial;
using testing::Shape;
using Spezial = testing::Zeichnen;

TEST_F(Spezial, PixelsStartScatteredAndSettleOnTheLineInSilence) {
  skin("sB");
  const auto& erst = male(_draw_pixelblast);
  ASSERT_EQ(erst.size(), 60u);
  for (const Shape& px : erst) {
    EXPECT_GE(px.bounds.left(), 4 + 8 - 1);
    EXPECT_LE(px.bounds.left(), 4 + 212 - 8);
    EXPECT_GE(px.bounds.top(), 4 + 8 - 1);
    EXPECT_LE(px.bounds.top(), 4 + 46 - 8);
    EXPECT_NEAR(px.bounds.width(), 2.4, 1e-9);
    EXPECT_EQ(px.bounds.left(), std::trunc(px.bounds.left()));
    EXPECT_EQ(px.bounds.top(), std::trunc(px.bounds.top()));
  }
  for (int i = 0; i < 1000; ++i) male(_draw_pixelblast);
  const std::vector<Shape> ruhe = male(_draw_pixelblast);
  for (std::size_t k = 0; k < ruhe.size(); ++k) {
    SCOPED_TRACE(k);
    // A whole pixel at or just below the target 3.2 px further on.
    EXPECT_NEAR(ruhe[k].bounds.left(), 14 + 3.2 * k, 1.0);
    EXPECT_NEAR(ruhe[k].bounds.top(), 27, 1.0);
    EXPECT_EQ(ruhe[k].brush.color(), _al(QColor("#64748b"), 130));
  }

  // An onset kicks every pixel by up to 4.5 px per axis for 0.15 s.
  for (auto [alter, bewegt] : {std::pair{0.16, false}, std::pair{0.0, true}}) {
    SCOPED_TRACE(alter);
    m.impulses = {m.jetzt() - alter};
    const std::vector<Shape> danach = male(_draw_pixelblast);
    bool einer = false;
    for (std::size_t k = 0; k < danach.size(); ++k) {
      EXPECT_LE(std::abs(danach[k].bounds.left() - ruhe[k].bounds.left()), 5.5);
      EXPECT_LE(std::abs(danach[k].bounds.top() - ruhe[k].bounds.top()), 5.5);
      einer = einer || danach[k].bounds.topLeft() != ruhe[k].bounds.topLeft();
    }
    EXPECT_EQ(einer, bewegt);
  }
}

TEST_F(Spezial, PixelsTurnToTheFirstColourAboveAQuarterLevel) {
  skin("sB");
  for (auto [env, farbe] : {std::pair{0.25, _al(QColor("#64748b"), 130)}, std::pair{0.2501, _al(QColor("#22d3ee"), 140)},
                            std::pair{1.0, QColor("#22d3ee")}}) {
    m.env = env;
    EXPECT_EQ(male(_draw_pixelblast).at(0).brush.color(), farbe) << env;
  }
}

TEST_F(Spezial, DiscoCellsLightFromTheBottomWithTheirColumnsBand) {
  skin("sC");
  m.dt = 0;
  // Band values per column and how many cells they light.
  const double band[] = {0.03, 0.125, 0.13, 0.375, 0.38, 0.63, 1.2};
  const int hell[] = {1, 1, 2, 2, 3, 4, 4};
  const char* palette[] = {"#f472b6", "#facc15", "#4ade80", "#38bdf8", "#a78bfa", "#fb7185", "#22d3ee"};
  m.springs[7] = {};
  for (double b : band) m.springs[7].push_back(Spring{b, 0.0});
  for (auto [state, penv, alpha] : {std::tuple{"listening", 0.0, 127}, std::tuple{"done", 1.0, 255}}) {
    SCOPED_TRACE(state);
    m.state = state;
    m.penv = penv;
    const auto& log = male(_draw_discogrid);
    ASSERT_EQ(log.size(), 28u);
    const double cw = 183.0 / 7;
    for (int i = 0; i < 7; ++i) {
      for (int j = 0; j < 4; ++j) {
        SCOPED_TRACE(i * 10 + j);
        const Shape& zelle = log[static_cast<std::size_t>(i * 4 + j)];
        EXPECT_NEAR(zelle.bounds.left(), 16 + i * cw + 1.5, 1e-9);
        EXPECT_NEAR(zelle.bounds.top(), 14 + 8 * j + 1.5, 1e-9);
        EXPECT_NEAR(zelle.bounds.width(), cw - 3, 1e-9);
        EXPECT_NEAR(zelle.bounds.height(), 5, 1e-9);
        const bool an = 3 - j < hell[i];
        EXPECT_EQ(zelle.brush.color(), an ? _al(_faerbe(m.sicht(), palette[i]), alpha) : QColor(70, 70, 95, 64));
      }
    }
  }
}

TEST_F(Spezial, PastelBloomGrowsFromItsFloorAndBreathesWithTheSlowLevel) {
  skin("zC");
  m.dt = 0.026;
  for (double radius : {4.0, 7.20, 8.89, 9.12}) {
    const auto& log = male(_draw_pastelbloom);
    ASSERT_EQ(log.size(), 7u);
    EXPECT_NEAR(log.back().bounds.width(), radius, 0.01);
  }

  m.skin.c1 = "#000000";  // a preset does not reach the petals
  m.state = "done";
  m.senv = 1.0;
  m.impulses = {m.jetzt()};
  m.sp1["R"] = Spring{39, 0.0};
  const auto& log = male(_draw_pastelbloom);
  const char* palette[] = {"#f9a8d4", "#c4b5fd", "#a5f3fc"};
  for (std::size_t k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(log[k].bounds.width(), 2 * 31.2, 1e-9);
    EXPECT_EQ(radial(log[k]).stops()[0].second, _al(_faerbe(m.sicht(), palette[k % 3]), 204));
    EXPECT_EQ(log[k].mode, QPainter::CompositionMode_Plus);
  }
  EXPECT_NEAR(log[0].bounds.center().x(), 56 + 19.5, 1e-9);
  EXPECT_NEAR(log[0].bounds.center().y(), 56, 1e-9);
  EXPECT_NEAR(log[6].bounds.width(), 2 * 19.5, 1e-9);
  EXPECT_EQ(radial(log[6]).stops()[0].second, QColor(255, 255, 255, 230));
}

}  // namespace
}  // namespace quorvel::ui::pill
