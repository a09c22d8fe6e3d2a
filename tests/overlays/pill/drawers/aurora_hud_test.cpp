#include <QLinearGradient>

#include <cmath>
#include <numbers>
#include <vector>

#include "overlays/pill/farbe.h"
#include "zeichnen.h"

namespace quorvel::ui::pill {
namespace {

using testing::punkte;
using testing::Shape;
using Kind = Shape::Kind;
using AuroraHud = testing::Zeichnen;
constexpr double PI = std::numbers::pi;

TEST_F(AuroraHud, AuroraBandsSwellWithTheSlowLevelEachAtItsOwnSpeed) {
  struct Fall {
    const char* id;
    bool ohne_speed;
    double spd;
    double mitte;
    double amp0, amp1;  // amplitude at slow level 0 and 1
  };
  for (const Fall& f : {Fall{"uD", false, 1.1, 23.04, 3.696, 16.016}, Fall{"zA", false, 0.5, 21.68, 3.432, 14.872},
                        Fall{"uD", true, 0.8, 23.04, 3.696, 16.016}}) {
    for (double senv : {0.0, 1.0}) {
      SCOPED_TRACE(std::string(f.id) + " " + std::to_string(f.spd) + " " + std::to_string(senv));
      skin(f.id);
      if (f.ohne_speed) m.skin.extras.erase("speed");
      m.senv = senv;
      for (int b = 0; b < 3; ++b) {
        // The phase that puts band b's first point on its crest.
        m.phase = (PI / 2 - 2 * b + 2 * PI) / (f.spd + 0.25 * b);
        const auto& log = male(_draw_aurora);
        const Shape& band = log.at(static_cast<std::size_t>(b));
        const std::vector<QPointF> p = punkte(band.path);
        ASSERT_GE(p.size(), 39u);
        EXPECT_NEAR(p[0].x(), 4, 1e-9);
        EXPECT_NEAR(p[36].x(), m.skin.w - 4, 1e-9);
        EXPECT_NEAR(p[0].y(), f.mitte + (senv == 0 ? f.amp0 : f.amp1), 1e-9);
        EXPECT_EQ(band.mode, QPainter::CompositionMode_Plus);
        EXPECT_EQ(band.pen.style(), Qt::NoPen);
        const auto* verlauf = static_cast<const QLinearGradient*>(band.brush.gradient());
        EXPECT_EQ(verlauf->stops()[0].second.alpha(), senv == 0 ? 36 : 102);
        EXPECT_EQ(verlauf->stops()[1].second.alpha(), 0);
      }
    }
  }
}

TEST_F(AuroraHud, TheThirdBandIsCyanTintedByTheState) {
  skin("uD");
  for (const char* state : {"listening", "done"}) {
    m.state = state;
    const auto& log = male(_draw_aurora);
    ASSERT_EQ(log.size(), 3u);
    const QColor farben[] = {_faerbe(m.sicht(), "#4ade80"), _faerbe(m.sicht(), "#a78bfa"),
                             _faerbe(m.sicht(), "#22d3ee")};
    for (std::size_t b = 0; b < 3; ++b) {
      const auto* verlauf = static_cast<const QLinearGradient*>(log[b].brush.gradient());
      EXPECT_EQ(verlauf->stops()[0].second.rgb(), farben[b].rgb()) << state << b;
    }
  }
}

TEST_F(AuroraHud, AuroraFlowStarsStandInFourColumns) {
  skin("zA");
  const double tops[] = {10.0, 27.0, 23.2, 19.4, 15.6, 11.8, 28.8, 25.0, 21.2, 17.4, 13.6, 30.6};
  const auto& log = male(_draw_aurora);
  ASSERT_EQ(log.size(), 15u);
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    const Shape& stern = log[3 + static_cast<std::size_t>(i)];
    EXPECT_NEAR(stern.bounds.left(), 14 + 53 * (i % 4), 1e-9);
    EXPECT_NEAR(stern.bounds.top(), tops[i], 1e-9);
    EXPECT_NEAR(stern.bounds.width(), 1.2, 1e-9);
    const double tw = 0.5 + 0.5 * std::sin(2.4 * i);
    EXPECT_EQ(stern.brush.color(), _al(QColor("#e2e8f0"), tw * 0.4 * 255));
  }
}

TEST_F(AuroraHud, AStrikeDrawsOneBoltPerOnsetAndFlashesTheCard) {
  skin("uD");
  m.skin.extras["strike"] = true;
  struct Fall {
    double alter_s;
    bool blitz;
    int strich_a, blitz_a;
  };
  for (const Fall& f : {Fall{0.1, true, 138, 21}, Fall{0.0, true, 230, 36}, Fall{0.24, false, 0, 0}}) {
    SCOPED_TRACE(f.alter_s);
    m.impulses = {m.jetzt() - 1.0, m.jetzt() - f.alter_s};
    const std::vector<Shape> log = male(_draw_aurora);
    ASSERT_EQ(log.size(), f.blitz ? 5u : 3u);
    if (!f.blitz) continue;
    const Shape& bolzen = log[3];
    const std::vector<QPointF> p = punkte(bolzen.path);
    ASSERT_EQ(p.size(), 6u);
    EXPECT_GE(p[0].x(), 4 + 252 * 0.25);
    EXPECT_LE(p[0].x(), 4 + 252 * 0.75);
    EXPECT_DOUBLE_EQ(p[0].y(), 8);
    for (std::size_t k = 1; k < p.size(); ++k) EXPECT_LE(std::abs(p[k].x() - p[k - 1].x()), 13);
    EXPECT_NEAR(p[5].y(), 56, 1e-9);
    EXPECT_EQ(bolzen.pen.color(), QColor(255, 255, 255, f.strich_a));
    EXPECT_EQ(bolzen.pen.widthF(), 1.6);
    EXPECT_EQ(log[4].bounds, koerper());
    EXPECT_EQ(log[4].brush.color(), _al(QColor("#e2e8f0"), f.blitz_a));
    // The same onset, the same bolt; the newest onset seeds it.
    EXPECT_EQ(male(_draw_aurora)[3].path, bolzen.path);
    m.impulses.pop_back();
    m.impulses.push_back(m.jetzt() - f.alter_s - 0.001);
    EXPECT_NE(male(_draw_aurora)[3].path, bolzen.path);
  }
}

TEST_F(AuroraHud, HudMiniFrameLabelAndRestingLine) {
  skin("kB");
  baender(20, 0.05);
  for (auto [env, text] : {std::pair{0.654, "REC 65%"}, std::pair{1.0, "REC 100%"}, std::pair{0.0, "REC 0%"}}) {
    SCOPED_TRACE(text);
    m.env = env;
    const auto& log = male(_draw_hudline);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].bounds, QRectF(QPointF(12, 11), QPointF(198, 39)));
    EXPECT_EQ(log[0].pen.color(), QColor(0x67, 0xe8, 0xf9, 80));
    EXPECT_EQ(log[1].kind, Kind::Text);
    EXPECT_EQ(log[1].text, text);
    EXPECT_EQ(log[1].bounds.topLeft(), QPointF(16, 19));
    EXPECT_EQ(log[1].font.family(), "Consolas");
    EXPECT_EQ(log[1].font.pointSize(), 6);
    EXPECT_EQ(log[1].pen.color().alpha(), 190);
    for (std::size_t k : {2u, 3u}) {
      const std::vector<QPointF> p = punkte(log[k].path);
      ASSERT_EQ(p.size(), 20u);
      for (std::size_t i = 0; i < p.size(); ++i) {
        EXPECT_NEAR(p[i].x(), 16 + 178.0 / 19 * i, 1e-9);
        EXPECT_NEAR(p[i].y(), 31.2, 1e-9);
      }
      EXPECT_EQ(log[k].mode, QPainter::CompositionMode_Plus);
      EXPECT_EQ(log[k].pen.joinStyle(), Qt::RoundJoin);
    }
    EXPECT_EQ(log[2].pen.color(), QColor(0x67, 0xe8, 0xf9, 90));
    EXPECT_EQ(log[2].pen.widthF(), 4.5);
    EXPECT_EQ(log[3].pen.color(), QColor(0x67, 0xe8, 0xf9));
    EXPECT_EQ(log[3].pen.widthF(), 1.5);
  }
  // Full voice lifts a band 12 px under the top.
  baender(20, 1.0);
  EXPECT_NEAR(punkte(male(_draw_hudline).at(3).path)[10].y(), 16, 1e-9);
}

TEST_F(AuroraHud, ScopeStormGridAndWildLine) {
  skin("sA");
  baender(26, 0.05);
  m.phase = 0.3;
  const auto& log = male(_draw_hudline);
  ASSERT_EQ(log.size(), 5u);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(log[k].bounds, QRectF(12, 19 + 9.0 * k, 206, 0));
    EXPECT_EQ(log[k].pen.color(), QColor(0x4a, 0xde, 0x80, 40));
  }
  for (QPointF q : punkte(log[4].path)) EXPECT_LE(std::abs(q.y() - 28), 0.28 + 1e-9);
  EXPECT_NEAR(punkte(log[4].path)[25].x(), 16 + 25 * 7.92, 1e-9);
  // At full band level the first point swings 13.58 px at its crest.
  baender(26, 1.0);
  m.phase = PI / 10;
  EXPECT_NEAR(punkte(male(_draw_hudline).at(4).path)[0].y(), 28 + 13.58, 1e-9);
  // A floored band sits on the middle line.
  baender(26, 0.03);
  for (QPointF q : punkte(male(_draw_hudline).at(4).path)) EXPECT_NEAR(q.y(), 28, 1e-9);
}

TEST_F(AuroraHud, HudBurstsAndRingsComeAfterTheLine) {
  skin("kB");
  m.skin.extras["burst"] = std::vector<std::string>{"#ff0000"};
  m.skin.extras["shock"] = std::string("#00ff00");
  baender(20, 0.05);
  m.impulses = {m.jetzt() - 0.1, m.jetzt()};
  const auto& log = male(_draw_hudline);
  // Frame, label, the line twice, two rings, then ten particles.
  ASSERT_EQ(log.size(), 16u);
  EXPECT_EQ(log[4].pen.color().rgb(), QColor("#00ff00").rgb());
  const double e = 1 - std::pow(1 - 0.1 / 0.55, 4);
  EXPECT_NEAR(log[4].bounds.width(), 2 * e * 0.34 * 202, 1e-4);
  for (std::size_t k = 6; k < log.size(); ++k) EXPECT_EQ(log[k].bounds.center(), QPointF(105, 25));
  EXPECT_EQ(m.parts.size(), 10u);
}

}  // namespace
}  // namespace quorvel::ui::pill
