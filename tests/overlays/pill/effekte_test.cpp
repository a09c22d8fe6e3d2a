#include "overlays/pill/effekte.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <chrono>
#include <cmath>
#include <map>
#include <vector>

#include "malstand.h"
#include "recording_device.h"
#include "widgets_app.h"

namespace quorvel::ui::pill {
namespace {

using namespace std::chrono_literals;
using quorvel::testing::RecordingDevice;
using quorvel::testing::Shape;
using testing::Malstand;

const std::vector<QColor> DREI{QColor("#38bdf8"), QColor("#f472b6"), QColor("#22c55e")};

TEST(PillEffekte, EaseOutBackOvershootsAndSettles) {
  struct Fall {
    double t, erwartet;
  };
  for (Fall f : {Fall{-1, 0}, Fall{0, 0}, Fall{0.5, 1.0625}, Fall{0.6, 1.08}, Fall{1, 1}, Fall{2, 1}}) {
    SCOPED_TRACE(f.t);
    EXPECT_NEAR(_ease_out_back(f.t), f.erwartet, 1e-12);
  }
  EXPECT_NEAR(_ease_out_back(0.3, 0.0), 1 + std::pow(-0.7, 3), 1e-12);
}

TEST(PillEffekte, ImpIsTheFreshestOnsetsStrengthAndZeroWithoutWindow) {
  const std::vector<double> onsets{100.0, 100.4};
  EXPECT_NEAR(_imp(onsets, 100.5, 0.5), 0.8, 1e-9);
  EXPECT_EQ(_imp(onsets, 101.0, 0.5), 0.0);
  EXPECT_EQ(_imp({}, 100.0, 0.5), 0.0);
  EXPECT_EQ(_imp(onsets, 100.5, 0.0), 0.0);
}

TEST(PillEffekte, S1KeepsOneSpringPerKeyUntilTheStoreIsEmptied) {
  Malstand m;
  Spring& a = _s1(m.sicht(), "a");
  a.step(1.0, 0.026);
  EXPECT_EQ(&_s1(m.sicht(), "a"), &a);
  EXPECT_NEAR(_s1(m.sicht(), "a").x, 0.4708, 1e-4);
  EXPECT_NE(&_s1(m.sicht(), "b"), &a);
  m.sp1.clear();
  EXPECT_EQ(_s1(m.sicht(), "a").x, 0.0);
  EXPECT_EQ(_s1(m.sicht(), "a").v, 0.0);
}

TEST(PillEffekte, BurstDealsColoursRoundRobinWithinItsSpeedBand) {
  Malstand m;
  _burst(m.sicht(), 10, 20, DREI, 0, 48);
  EXPECT_TRUE(m.parts.empty());
  _burst(m.sicht(), 10, 20, {}, 12, 48);
  EXPECT_TRUE(m.parts.empty());

  _burst(m.sicht(), 10, 20, DREI, 12, 48);
  ASSERT_EQ(m.parts.size(), 12u);
  std::map<QRgb, int> je_farbe;
  for (std::size_t k = 0; k < m.parts.size(); ++k) {
    const Pill::Partikel& t = m.parts[k];
    EXPECT_EQ(t.c, DREI[k % 3]);
    ++je_farbe[t.c.rgb()];
    EXPECT_EQ(t.x, 10);
    EXPECT_EQ(t.y, 20);
    EXPECT_EQ(t.l, 1.0);
    EXPECT_EQ(t.g, 0.0);
    // Undo the flattening to get the speed back.
    const double v = std::hypot(t.vx, t.vy / 0.6);
    EXPECT_GE(v, 19.2 - 1e-9);
    EXPECT_LT(v, 67.2);
    EXPECT_LE(std::abs(t.vy), 40.32);
  }
  for (const auto& [farbe, anzahl] : je_farbe) EXPECT_EQ(anzahl, 4);
}

TEST(PillEffekte, BurstWithGravityKicksUpwardAndIsTheSameForTheSameSeed) {
  Malstand a, b, ohne;
  _burst(a.sicht(), 0, 0, DREI, 5, 48, true);
  _burst(b.sicht(), 0, 0, DREI, 5, 48, true);
  _burst(ohne.sicht(), 0, 0, DREI, 5, 48, false);
  ASSERT_EQ(a.parts.size(), 5u);
  for (std::size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(a.parts[k].g, 60.0);
    EXPECT_EQ(a.parts[k].vx, b.parts[k].vx);
    EXPECT_EQ(a.parts[k].vy, b.parts[k].vy);
    EXPECT_NEAR(a.parts[k].vy, ohne.parts[k].vy - 16.0, 1e-12);
  }
}

TEST(PillEffekte, MaybeBurstFiresOnlyRightAfterAnOnsetAndOncePerPause) {
  Malstand m;
  m.impulses = {m.jetzt()};
  m.zeit.vor(15ms);  // strength 0.833
  _maybe_burst(m.sicht(), 0, 0, DREI);
  EXPECT_TRUE(m.parts.empty());

  Malstand n;
  n.impulses = {n.jetzt()};
  n.zeit.vor(5ms);  // strength 0.944
  _maybe_burst(n.sicht(), 0, 0, DREI);
  EXPECT_EQ(n.parts.size(), 12u);
  EXPECT_EQ(std::any_cast<double>(n.extra.at("lb")), n.jetzt());

  n.zeit.vor(4ms);  // the same onset, a second frame
  _maybe_burst(n.sicht(), 0, 0, DREI);
  EXPECT_EQ(n.parts.size(), 12u);

  n.zeit.vor(340ms);
  n.impulses.push_back(n.jetzt());
  n.zeit.vor(1ms);
  _maybe_burst(n.sicht(), 0, 0, DREI, 3);
  EXPECT_EQ(n.parts.size(), 15u);
}

class PillEffekteMalen : public ::testing::Test {
 protected:
  void SetUp() override { quorvel::testing::widgets_app(); }
  RecordingDevice geraet{QSize(240, 120)};
};

TEST_F(PillEffekteMalen, DrawPartsPaintsAdditiveDiscsShrinkingWithLife) {
  Malstand m;
  Pill::Partikel t;
  t.x = 50;
  t.y = 30;
  t.l = 0.5;
  t.c = QColor("#38bdf8");
  m.parts = {t};
  QPainter p(&geraet);
  _draw_parts(p, m.sicht());
  EXPECT_EQ(p.compositionMode(), QPainter::CompositionMode_SourceOver);
  p.end();

  ASSERT_EQ(geraet.shapes().size(), 1u);
  const Shape& s = geraet.shapes()[0];
  EXPECT_EQ(s.kind, Shape::Kind::Ellipse);
  EXPECT_NEAR(s.bounds.width() / 2, 3.96, 1e-9);
  EXPECT_EQ(s.bounds.center(), QPointF(50, 30));
  EXPECT_EQ(s.mode, QPainter::CompositionMode_Plus);
  EXPECT_EQ(s.pen.style(), Qt::NoPen);
  ASSERT_EQ(s.brush.style(), Qt::RadialGradientPattern);
  const auto* verlauf = static_cast<const QRadialGradient*>(s.brush.gradient());
  EXPECT_NEAR(verlauf->radius(), 3.96, 1e-9);
  const QGradientStops stops = verlauf->stops();
  ASSERT_EQ(stops.size(), 3);
  EXPECT_EQ(stops[0].second, QColor(255, 255, 255, 115));
  EXPECT_EQ(stops[1].first, 0.4);
  EXPECT_EQ(stops[1].second, QColor(0x38, 0xbd, 0xf8, 100));
  EXPECT_EQ(stops[2].second.alpha(), 0);
}

TEST_F(PillEffekteMalen, DrawPartsWithoutParticlesLeavesThePainterUntouched) {
  Malstand m;
  QPainter p(&geraet);
  p.setPen(QPen(Qt::red, 3));
  p.setCompositionMode(QPainter::CompositionMode_Multiply);
  _draw_parts(p, m.sicht());
  EXPECT_EQ(p.pen(), QPen(Qt::red, 3));
  EXPECT_EQ(p.compositionMode(), QPainter::CompositionMode_Multiply);
  p.end();
  EXPECT_TRUE(geraet.shapes().empty());
}

TEST_F(PillEffekteMalen, ShockDrawsOneEasedRingPerYoungOnset) {
  Malstand m;
  const double start = m.jetzt();
  m.impulses = {start - 1.0, start};  // the first is past its ring
  m.zeit.vor(300ms);                  // half of the default 0.6 s
  QPainter p(&geraet);
  _shock(p, m.sicht(), 100, 40, QColor("#22d3ee"), 40, 20);
  _shock(p, m.sicht(), 100, 40, QColor("#22d3ee"), 40, 20, 0.0);
  p.end();

  ASSERT_EQ(geraet.shapes().size(), 1u);
  const Shape& ring = geraet.shapes()[0];
  EXPECT_EQ(ring.kind, Shape::Kind::Ellipse);
  EXPECT_NEAR(ring.bounds.width() / 2, 0.9375 * 40, 1e-4);  // stamps near 1.75e9 s carry ~1e-7 s
  EXPECT_NEAR(ring.bounds.height() / 2, 0.9375 * 20, 1e-4);
  EXPECT_EQ(ring.bounds.center(), QPointF(100, 40));
  EXPECT_EQ(ring.pen.color(), QColor(0x22, 0xd3, 0xee, 100));
  EXPECT_NEAR(ring.pen.widthF(), 1.4, 1e-4);
  EXPECT_EQ(ring.brush.style(), Qt::NoBrush);
  EXPECT_EQ(ring.mode, QPainter::CompositionMode_Plus);
}

TEST_F(PillEffekteMalen, GlowdotHasAnAdditiveGlowAndAWhiteCoreEvenWithoutStrength) {
  QPainter p(&geraet);
  p.setCompositionMode(QPainter::CompositionMode_Screen);
  _glowdot(p, 60, 30, 5, QColor("#e879f9"), 0.0);
  EXPECT_EQ(p.pen().style(), Qt::NoPen);
  EXPECT_EQ(p.brush().color(), QColor(255, 255, 255));
  p.end();

  ASSERT_EQ(geraet.shapes().size(), 2u);
  const Shape& glow = geraet.shapes()[0];
  EXPECT_EQ(glow.bounds, QRectF(45, 15, 30, 30));
  EXPECT_EQ(glow.mode, QPainter::CompositionMode_Plus);
  ASSERT_EQ(glow.brush.style(), Qt::RadialGradientPattern);
  EXPECT_EQ(glow.brush.gradient()->stops()[0].second, QColor(0xe8, 0x79, 0xf9, 0));

  const Shape& kern = geraet.shapes()[1];
  EXPECT_NEAR(kern.bounds.width(), 2 * 0.42 * 5, 1e-9);
  EXPECT_EQ(kern.brush.color(), QColor(255, 255, 255, 255));
  EXPECT_EQ(kern.mode, QPainter::CompositionMode_Screen);
}

TEST_F(PillEffekteMalen, GlowdotAtFullStrength) {
  QPainter p(&geraet);
  _glowdot(p, 60, 30, 5, QColor("#e879f9"));
  p.end();
  EXPECT_EQ(geraet.shapes()[0].brush.gradient()->stops()[0].second, QColor(0xe8, 0x79, 0xf9, 235));
}

TEST_F(PillEffekteMalen, GlowRectIsADiscAsWideAsTheLongerSideAroundTheCentre) {
  QPainter p(&geraet);
  p.setPen(QPen(Qt::red, 2));
  _glow_rect(p, 20, 30, 10, 4, QColor(10, 20, 30, 5));
  EXPECT_EQ(p.pen().style(), Qt::NoPen);
  EXPECT_EQ(p.brush().style(), Qt::RadialGradientPattern);
  p.end();

  ASSERT_EQ(geraet.shapes().size(), 1u);
  const Shape& disc = geraet.shapes()[0];
  EXPECT_EQ(disc.kind, Shape::Kind::Ellipse);
  EXPECT_EQ(disc.bounds, QRectF(15, 22, 20, 20));
  const auto* verlauf = static_cast<const QRadialGradient*>(disc.brush.gradient());
  EXPECT_EQ(verlauf->center(), QPointF(25, 32));
  EXPECT_EQ(verlauf->radius(), 10);
  ASSERT_EQ(verlauf->stops().size(), 2);
  EXPECT_EQ(verlauf->stops()[0].second, QColor(10, 20, 30, 70));
  EXPECT_EQ(verlauf->stops()[1].second, QColor(10, 20, 30, 0));
  EXPECT_EQ(disc.mode, QPainter::CompositionMode_SourceOver);
}

}  // namespace
}  // namespace quorvel::ui::pill
