#include "overlays/pill/kapsel_welle.h"

#include <gtest/gtest.h>

#include <QLinearGradient>
#include <QPainter>

#include <cmath>
#include <numbers>

#include "malstand.h"
#include "overlays/pill/farbe.h"
#include "overlays/pill/konstanten.h"
#include "overlays/pill/zustandsfarben.h"
#include "recording_device.h"
#include "widgets_app.h"

namespace quorvel::ui::pill {
namespace {

using quorvel::testing::RecordingDevice;
using quorvel::testing::Shape;
using testing::Malstand;

// The capsule of the 224 x 80 capsule skins and its content rectangle.
const QRectF KAPSEL(14, 16, 196, 48);
const QRectF INNEN(35.12, 22, 153.76, 36);
const QColor TINT("#5b8cff");

class PillKapselWelle : public ::testing::Test {
 protected:
  void SetUp() override { quorvel::testing::widgets_app(); }

  const std::vector<Shape>& welle(const QRectF& rect, double lvl, bool reactive) {
    geraet.clear();
    QPainter p(&geraet);
    _cap_waveform(p, m.sicht(), rect, TINT, lvl, reactive);
    p.end();
    return geraet.shapes();
  }
  const std::vector<Shape>& aurora(double lvl, const QRectF& cap = KAPSEL) {
    geraet.clear();
    QPainter p(&geraet);
    _cap_aurora(p, m.sicht(), cap, TINT, lvl);
    nachher = p.compositionMode();
    p.end();
    return geraet.shapes();
  }

  Malstand m;
  RecordingDevice geraet{QSize(224, 85)};
  QPainter::CompositionMode nachher = QPainter::CompositionMode_SourceOver;
};

double row_width(const std::vector<Shape>& log) { return log.back().bounds.right() - log.front().bounds.left(); }

TEST_F(PillKapselWelle, QuietRowIsTwentyFiveFlatPillsCentredInTheCapsule) {
  for (double lvl : {0.0, 1.0}) {
    SCOPED_TRACE(lvl);
    const auto& log = welle(INNEN, lvl, false);
    ASSERT_EQ(log.size(), 25u);
    EXPECT_NEAR(log.front().bounds.left(), 112 - 73.5, 1e-9);
    EXPECT_NEAR(row_width(log), 147, 1e-9);
    const QColor light(91 + static_cast<int>(164 * 0.35), 140 + static_cast<int>(115 * 0.35), 255);
    for (std::size_t i = 0; i < log.size(); ++i) {
      const Shape& bar = log[i];
      EXPECT_NEAR(bar.bounds.left(), 38.5 + 6.0 * i, 1e-9);
      EXPECT_NEAR(bar.bounds.width(), 3, 1e-9);
      EXPECT_NEAR(bar.bounds.top(), 38, 1e-9);
      EXPECT_NEAR(bar.bounds.height(), 4, 1e-9);
      EXPECT_EQ(bar.pen.style(), Qt::NoPen);
      ASSERT_EQ(bar.brush.style(), Qt::LinearGradientPattern);
      const auto* verlauf = static_cast<const QLinearGradient*>(bar.brush.gradient());
      EXPECT_EQ(verlauf->start(), QPointF(0, 38));
      EXPECT_EQ(verlauf->finalStop(), QPointF(0, 42));
      ASSERT_EQ(verlauf->stops().size(), 2);
      EXPECT_EQ(verlauf->stops()[0].second, _al(light, 240));
      EXPECT_EQ(verlauf->stops()[1].second, QColor(0x5b, 0x8c, 0xff, 180));
    }
  }
  // Listening in silence looks the same.
  const std::vector<Shape> leise = welle(INNEN, 0.0, true);
  const auto& flach = welle(INNEN, 0.7, false);
  for (std::size_t i = 0; i < flach.size(); ++i) EXPECT_EQ(leise[i].bounds, flach[i].bounds);
}

TEST_F(PillKapselWelle, BarsRiseUnderTheBellEnvelopeWithTheShimmer) {
  // The envelope of bars 0 .. 12 of the 25-bar row, the right half mirrored.
  const double fenster[] = {0.000, 0.078, 0.185, 0.301, 0.420, 0.538, 0.648,
                            0.749, 0.835, 0.906, 0.958, 0.989, 1.000};
  m.phase = 0.9;
  const double lvl = 0.8;
  const auto& log = welle(INNEN, lvl, true);
  ASSERT_EQ(log.size(), 25u);
  for (int i = 0; i < 25; ++i) {
    SCOPED_TRACE(i);
    const double shimmer = 0.45 + 0.55 * (0.5 + 0.5 * std::sin(2.1 * 0.9 + 0.55 * i));
    const double w = fenster[i <= 12 ? i : 24 - i];
    EXPECT_NEAR(log[i].bounds.height(), 4 + lvl * 36 * w * shimmer, 0.02);
    EXPECT_NEAR(log[i].bounds.center().y(), 40, 1e-9);
  }
}

TEST_F(PillKapselWelle, FullLevelReachesTheRectangleHeightButNotTheOuterBars) {
  // The shimmer of the middle bar at its crest.
  m.phase = (std::numbers::pi / 2 - 0.55 * 12) / 2.1;
  for (double lvl : {1.0, 5.0}) {
    SCOPED_TRACE(lvl);
    const auto& log = welle(INNEN, lvl, true);
    EXPECT_NEAR(log[12].bounds.height(), 36, 1e-9);
    EXPECT_NEAR(log.front().bounds.height(), 4, 1e-9);
    EXPECT_NEAR(log.back().bounds.height(), 4, 1e-9);
    for (const Shape& bar : log) EXPECT_LE(bar.bounds.height(), 36 + 1e-9);
  }
  // A level that is no number is silence, not a full row.
  for (const Shape& bar : welle(INNEN, std::nan(""), true)) EXPECT_NEAR(bar.bounds.height(), 4, 1e-9);
  // The floor comes after the cap: a rectangle 2 px high still gets 4 px bars.
  for (const Shape& bar : welle(QRectF(0, 0, 60, 2), 1.0, true)) EXPECT_NEAR(bar.bounds.height(), 4, 1e-9);
}

TEST_F(PillKapselWelle, BarCountIsOddAndAtLeastFive) {
  struct Fall {
    double breite;
    std::size_t balken;
  };
  for (Fall f : {Fall{40.0, 5}, Fall{36.0, 5}, Fall{42.0, 7}, Fall{48.0, 7}, Fall{20.0, 5}, Fall{0.0, 5},
                 Fall{-10.0, 5}, Fall{153.76, 25}}) {
    SCOPED_TRACE(f.breite);
    const auto& log = welle(QRectF(10, 0, f.breite, 30), 0.0, false);
    ASSERT_EQ(log.size(), f.balken);
    EXPECT_NEAR(row_width(log), 6.0 * f.balken - 3.0, 1e-9);
  }
  // A narrow rectangle: the row overhangs it equally on both sides.
  const auto& schmal = welle(QRectF(10, 0, 20, 30), 0.0, false);
  EXPECT_NEAR(schmal.front().bounds.left(), 20 - 13.5, 1e-9);
}

TEST_F(PillKapselWelle, AuroraRibbonsAtRestWithTheWorkedGeometry) {
  m.skin = skins::get_skin("eE");
  const auto& log = aurora(0.0);
  ASSERT_EQ(log.size(), 3u);
  const char* farben[] = {"#6366f1", "#38bdf8", "#a78bfa"};
  const double breite[] = {3.2, 2.5, 1.8};
  const double versatz[] = {-5.28, 0.0, 5.28};
  for (int b = 0; b < 3; ++b) {
    SCOPED_TRACE(b);
    const Shape& band = log[b];
    EXPECT_EQ(band.kind, Shape::Kind::Path);
    EXPECT_EQ(band.mode, QPainter::CompositionMode_Plus);
    EXPECT_EQ(band.brush.style(), Qt::NoBrush);
    EXPECT_EQ(band.pen.color(), _al(_mix(QColor(farben[b]), WHITE, 0.15), 90));
    EXPECT_NEAR(band.pen.widthF(), breite[b], 1e-9);
    EXPECT_EQ(band.pen.capStyle(), Qt::RoundCap);
    EXPECT_EQ(band.pen.joinStyle(), Qt::RoundJoin);
    ASSERT_EQ(band.path.elementCount(), 31);
    EXPECT_TRUE(band.path.elementAt(0).isMoveTo());
    const QPointF erster = band.path.elementAt(0);
    const QPointF letzter = band.path.elementAt(30);
    EXPECT_NEAR(erster.x(), 40.4, 1e-9);
    EXPECT_NEAR(letzter.x(), 183.6, 1e-9);
    EXPECT_NEAR(erster.y(), 40 + versatz[b], 1e-9);
    EXPECT_NEAR(letzter.y(), 40 + versatz[b], 1e-9);
    for (int i = 0; i <= 30; ++i) EXPECT_LE(std::abs(band.path.elementAt(i).y - 40 - versatz[b]), 3.84 + 1e-9);
  }
  EXPECT_EQ(nachher, QPainter::CompositionMode_SourceOver);
}

TEST_F(PillKapselWelle, AuroraSwellsWithTheLevelHeldToZeroToOne) {
  m.skin = skins::get_skin("eE");
  // The middle point of the first ribbon at its crest.
  m.phase = (std::numbers::pi / 2 - 7.5) / 0.7;
  struct Fall {
    double lvl;
    double amp;
    int alpha;
  };
  for (Fall f : {Fall{1.0, 18.24, 200}, Fall{3.0, 18.24, 200}, Fall{0.5, 11.04, 145}, Fall{-1.0, 3.84, 90},
                 Fall{std::nan(""), 3.84, 90}}) {
    SCOPED_TRACE(f.lvl);
    const auto& log = aurora(f.lvl);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_NEAR(log[0].path.elementAt(15).y, 40 - 5.28 + f.amp, 1e-9);
    for (const Shape& band : log) EXPECT_EQ(band.pen.color().alpha(), f.alpha);
  }
}

TEST_F(PillKapselWelle, AuroraTakesThePaintSkinsColoursAndSurvivesAFlatCapsule) {
  m.skin = skins::get_skin("eE");
  m.state = "inserting";
  const Drawerfarben getoent = _colors(m.sicht());
  const auto& log = aurora(0.0);
  EXPECT_EQ(log[0].pen.color(), _al(_mix(getoent.c1, WHITE, 0.15), 90));
  EXPECT_EQ(log[2].pen.color(), _al(_mix(getoent.cc, WHITE, 0.15), 90));

  for (const Shape& band : aurora(1.0, QRectF(50, 10, 0, 0))) {
    ASSERT_EQ(band.path.elementCount(), 31);
    for (int i = 0; i <= 30; ++i) {
      EXPECT_TRUE(std::isfinite(band.path.elementAt(i).x));
      EXPECT_TRUE(std::isfinite(band.path.elementAt(i).y));
    }
  }
}

}  // namespace
}  // namespace quorvel::ui::pill
