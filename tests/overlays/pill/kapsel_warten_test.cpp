#include "overlays/pill/kapsel_warten.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QRadialGradient>

#include <numbers>

#include "malstand.h"
#include "recording_device.h"
#include "widgets_app.h"

namespace quorvel::ui::pill {
namespace {

using quorvel::testing::RecordingDevice;
using quorvel::testing::Shape;
using testing::Malstand;

// The capsule rectangle of the 224 x 80 capsule skins.
const QRectF KAPSEL(14, 16, 196, 48);
const QColor TINT("#5b8cff");

class PillKapselWarten : public ::testing::Test {
 protected:
  void SetUp() override { quorvel::testing::widgets_app(); }

  const std::vector<Shape>& punkte(const QRectF& cap = KAPSEL, double now = 0.0) {
    geraet.clear();
    QPainter p(&geraet);
    _cap_dots(p, m.sicht(), cap, TINT, now);
    p.end();
    return geraet.shapes();
  }
  const std::vector<Shape>& laden(double now, const QRectF& cap = KAPSEL) {
    geraet.clear();
    QPainter p(&geraet);
    _cap_loading(p, m.sicht(), cap, TINT, now);
    p.end();
    return geraet.shapes();
  }

  Malstand m;
  RecordingDevice geraet{QSize(224, 85)};
};

double radius(const Shape& s) { return s.bounds.width() / 2; }
QColor mitte(const Shape& s) { return s.brush.gradient()->stops().front().second; }

TEST_F(PillKapselWarten, DotsSitOnTheCapsuleCentreLineWithTheWorkedGeometry) {
  m.reduced_motion = true;
  const auto& log = punkte();
  ASSERT_EQ(log.size(), 6u);  // glow and core of each dot, left to right
  const QColor light(91 + static_cast<int>(164 * 0.3), 140 + static_cast<int>(115 * 0.3), 255);
  const double xs[] = {96.36, 112, 127.64};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const Shape& glow = log[2 * k];
    const Shape& kern = log[2 * k + 1];
    EXPECT_NEAR(glow.bounds.center().x(), xs[k], 1e-9);
    EXPECT_EQ(glow.bounds.center().y(), 40);
    EXPECT_NEAR(radius(glow), 11.04, 1e-9);
    EXPECT_EQ(glow.pen.style(), Qt::NoPen);
    EXPECT_EQ(mitte(glow), QColor(light.red(), light.green(), light.blue(), 176));
    EXPECT_EQ(glow.brush.gradient()->stops().back().second, QColor(0x5b, 0x8c, 0xff, 0));
    EXPECT_EQ(glow.mode, QPainter::CompositionMode_SourceOver);
    EXPECT_NEAR(radius(kern), 4.6, 1e-9);
    EXPECT_EQ(kern.brush.color(), QColor(light.red(), light.green(), light.blue(), 191));
  }
}

TEST_F(PillKapselWarten, DotsPulseFromLeftToRightOnThePhase) {
  m.phase = std::numbers::pi / 4;  // the left dot at its brightest
  const auto& hell = punkte();
  EXPECT_EQ(mitte(hell[0]).alpha(), 235);
  EXPECT_EQ(hell[1].brush.color().alpha(), 255);
  EXPECT_NEAR(radius(hell[1]), 4.6, 1e-9);
  const double puls = 0.5 + 0.5 * std::sin(std::numbers::pi / 2 - 0.85);
  EXPECT_EQ(hell[3].brush.color().alpha(), static_cast<int>(255 * (0.3 + 0.7 * puls)));
  EXPECT_NEAR(radius(hell[3]), 4.6 * (0.78 + 0.22 * puls), 1e-9);

  m.phase = -std::numbers::pi / 4;  // the left dot at its dimmest
  const auto& dunkel = punkte();
  EXPECT_EQ(mitte(dunkel[0]).alpha(), 70);
  EXPECT_EQ(dunkel[1].brush.color().alpha(), 76);
  EXPECT_NEAR(radius(dunkel[1]), 0.78 * 4.6, 1e-9);
}

TEST_F(PillKapselWarten, DotsShrinkWithALowCapsuleAndIgnoreTheClock) {
  const auto& niedrig = punkte(QRectF(0, 0, 120, 30));
  EXPECT_NEAR(radius(niedrig[0]), 2.4 * 3.9, 1e-9);
  EXPECT_NEAR(niedrig[2].bounds.center().x() - niedrig[0].bounds.center().x(), 3.4 * 3.9, 1e-9);

  m.phase = 1.3;
  const std::vector<Shape> frueh = punkte(KAPSEL, 10.0);
  const std::vector<Shape>& spaet = punkte(KAPSEL, 11.7);
  ASSERT_EQ(frueh.size(), spaet.size());
  for (std::size_t i = 0; i < frueh.size(); ++i) {
    EXPECT_EQ(frueh[i].bounds, spaet[i].bounds);
    EXPECT_EQ(frueh[i].brush, spaet[i].brush);
  }
}

TEST_F(PillKapselWarten, LoadingTrackAndTheSegmentAtBothEndsOfItsSwing) {
  const double zyklus = 1 / 0.6;
  const auto& links = laden(3 * zyklus);
  ASSERT_EQ(links.size(), 2u);
  const Shape& spur = links[0];
  EXPECT_EQ(spur.bounds, QRectF(38, 38.5, 148, 3));
  EXPECT_EQ(spur.brush.color(), QColor(0x5b, 0x8c, 0xff, 45));
  EXPECT_EQ(spur.pen.style(), Qt::NoPen);
  const Shape& segment = links[1];
  EXPECT_NEAR(segment.bounds.left(), 38, 1e-6);
  EXPECT_NEAR(segment.bounds.width(), 50.32, 1e-9);
  EXPECT_EQ(segment.bounds.top(), 38.5);
  ASSERT_EQ(segment.brush.style(), Qt::LinearGradientPattern);
  const QGradientStops stops = segment.brush.gradient()->stops();
  ASSERT_EQ(stops.size(), 3);
  EXPECT_EQ(stops[0].second, QColor(0x5b, 0x8c, 0xff, 0));
  EXPECT_EQ(stops[1].second, QColor(91 + static_cast<int>(164 * 0.4), 140 + 46, 255, 230));
  EXPECT_EQ(stops[2].second, QColor(0x5b, 0x8c, 0xff, 0));

  EXPECT_NEAR(laden(3.5 * zyklus)[1].bounds.left(), 38 + 97.68, 1e-6);
}

TEST_F(PillKapselWarten, LoadingSegmentNeverLeavesTheTrackAndStandsStillWithReducedMotion) {
  for (double now : {0.0, 0.1, 0.4, 0.83, 1.2, 1.66, 1750000000.37}) {
    SCOPED_TRACE(now);
    const double links = laden(now)[1].bounds.left();
    EXPECT_GE(links, 38 - 1e-9);
    EXPECT_LE(links, 38 + 97.68 + 1e-9);
  }
  m.phase = 2.0;
  const double ohne_phase = laden(0.4)[1].bounds.left();
  m.phase = 5.0;
  EXPECT_EQ(laden(0.4)[1].bounds.left(), ohne_phase);

  m.reduced_motion = true;
  for (double now : {0.0, 0.4, 1.2}) EXPECT_NEAR(laden(now)[1].bounds.left(), 38 + 97.68 / 2, 1e-9);
}

TEST_F(PillKapselWarten, LoadingDrawsNothingInACapsuleNoWiderThanHigh) {
  EXPECT_TRUE(laden(0.3, QRectF(0, 0, 48, 48)).empty());
  EXPECT_TRUE(laden(0.3, QRectF(0, 0, 0, 0)).empty());
}

}  // namespace
}  // namespace quorvel::ui::pill
