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
using testing::um;
using Fluessig = testing::Zeichnen;

// The surface of a liquid path: the point after the left edge's step.
double oberflaeche(const Shape& s) { return punkte(s.path).at(1).y(); }

TEST_F(Fluessig, TheSurfaceRisesFromTenPixelsAboveTheBottomToFourteenBelowTheTop) {
  struct Fall {
    const char* id;
    double lvl;
    std::vector<double> flaechen;
  };
  const Fall faelle[] = {
      {"uB", 0.0, {50}}, {"uB", 1.0, {18}},  {"sD", 0.0, {48}},
      {"sD", 1.0, {18}}, {"zD", 0.0, {46, 41, 36}}, {"zD", 1.0, {23.6, 18.6, 13.6}},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(std::string(f.id) + " " + std::to_string(f.lvl));
    skin(f.id);
    m.env = f.lvl;
    m.sp1["lvl"] = Spring{f.lvl, 0.0};
    const auto& log = male(_draw_liquid);
    const bool mist = f.flaechen.size() == 3;
    // One fill and its outline, or three mist fills.
    ASSERT_EQ(log.size(), mist ? 3u : 2u);
    for (std::size_t l = 0; l < f.flaechen.size(); ++l) {
      EXPECT_NEAR(oberflaeche(log[l]), f.flaechen[l], 1e-9);
      // Bottom left, the left edge, 41 wave points, bottom right.
      EXPECT_EQ(punkte(log[l].path).size(), 44u);
    }
    if (mist) {
      const char* farben[] = {"#93c5fd", "#c4b5fd", "#e0e7ff"};
      for (std::size_t l = 0; l < 3; ++l) EXPECT_EQ(log[l].brush.color(), _al(QColor(farben[l]), 42));
      continue;
    }
    const auto* verlauf = static_cast<const QLinearGradient*>(log[0].brush.gradient());
    EXPECT_EQ(verlauf->start().y(), f.flaechen[0] - 16);
    EXPECT_EQ(verlauf->finalStop().y(), m.skin.h - 4);
    const bool lava = std::string(f.id) == "sD";
    ASSERT_EQ(verlauf->stops().size(), lava ? 3 : 2);
    EXPECT_EQ(verlauf->stops().front().second, QColor(lava ? m.skin.core.c_str() : m.skin.c1.c_str()));
    EXPECT_EQ(log[1].pen.color(), _al(QColor(m.skin.core.c_str()), 220));
    EXPECT_EQ(log[1].pen.widthF(), 1.5);
    EXPECT_EQ(log[1].brush.style(), Qt::NoBrush);
    EXPECT_EQ(log[1].path, log[0].path);
  }
}

TEST_F(Fluessig, TheRippleIsLowInSilenceAndStartsFromTheBottomAfterASkinChange) {
  skin("uB");
  // The first wave point at its crest.
  m.phase = std::numbers::pi / 2 / 4.2;
  for (double env : {0.0, 1.0}) {
    SCOPED_TRACE(env);
    m.env = env;
    m.sp1["lvl"] = Spring{env, 0.0};
    const std::vector<QPointF> p = punkte(male(_draw_liquid).at(0).path);
    EXPECT_NEAR(p[2].y() - p[1].y(), 3.5 * (0.3 + env), 1e-9);
  }
  // A fresh spring: the surface starts from its lowest height.
  m.sp1.clear();
  m.env = 1.0;
  m.dt = 1.0 / 36;
  Spring frisch;
  EXPECT_NEAR(oberflaeche(male(_draw_liquid).at(0)), 50 - frisch.step(1.0, m.dt) * 32, 1e-9);
}

TEST_F(Fluessig, GlassRippleRingsSpreadAndFadeOverTwoSeconds) {
  skin("zB");
  struct Ring {
    double alter_s;
    double e;
    int alpha;
    double breite;
  };
  const Ring ringe[] = {{0.0, 0.0, 210, 1.9}, {0.5, 0.68359375, 118, 1.5}, {1.0, 0.9375, 52, 1.1},
                        {1.5, 0.99609375, 13, 0.7}};
  m.impulses.clear();
  for (const Ring& r : ringe) m.impulses.push_back(m.jetzt() - r.alter_s);
  std::reverse(m.impulses.begin(), m.impulses.end());
  m.impulses.insert(m.impulses.begin(), m.jetzt() - 2.01);
  const auto& log = male(_draw_glassripple);
  // Four rings, oldest first, then the dot's glow and core.
  ASSERT_EQ(log.size(), 6u);
  for (std::size_t k = 0; k < 4; ++k) {
    const Ring& r = ringe[3 - k];
    SCOPED_TRACE(r.alter_s);
    const QRectF soll = um(QPointF(102.5, 32), r.e * 70.92, r.e * 19.04);
    EXPECT_NEAR(log[k].bounds.width(), soll.width(), 1e-4);
    EXPECT_NEAR(log[k].bounds.height(), soll.height(), 1e-4);
    if (r.e > 0) {
      EXPECT_EQ(log[k].bounds.center(), QPointF(102.5, 32));
    }
    EXPECT_EQ(log[k].pen.color(), _al(QColor("#93c5fd"), r.alpha));
    EXPECT_NEAR(log[k].pen.widthF(), r.breite, 1e-6);
    EXPECT_EQ(log[k].brush.style(), Qt::NoBrush);
  }
}

TEST_F(Fluessig, TheRippleDotFollowsTheSlowLevelAndNeverFallsBelowOneAndAHalf) {
  skin("zB");
  struct Fall {
    double feder;  // where the dot's spring settled
    double senv;
    bool onset;
    double radius;
  };
  // A spring at 0 (fresh, not yet moved): the floor holds.
  m.sp1.clear();
  m.dt = 0;
  EXPECT_NEAR(male(_draw_glassripple).back().bounds.width(), 2 * 0.42 * 1.5, 1e-9);
  for (const Fall& f : {Fall{3, 0, false, 3}, Fall{10, 1, false, 10}, Fall{14, 1, true, 14}}) {
    SCOPED_TRACE(f.radius);
    m.sp1["k"] = Spring{f.feder, 0.0};
    m.senv = f.senv;
    m.impulses.clear();
    if (f.onset) m.impulses = {m.jetzt()};
    const auto& log = male(_draw_glassripple);
    const Shape& glow = log[log.size() - 2];
    EXPECT_NEAR(glow.bounds.width(), 6 * f.radius, 1e-9);
    EXPECT_EQ(glow.mode, QPainter::CompositionMode_Plus);
    EXPECT_NEAR(log.back().bounds.width(), 2 * 0.42 * f.radius, 1e-9);
  }
}

}  // namespace
}  // namespace quorvel::ui::pill
