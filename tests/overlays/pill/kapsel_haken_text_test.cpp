#include "overlays/pill/kapsel_haken_text.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPainter>
#include <QRadialGradient>

#include <chrono>
#include <cmath>

#include "malstand.h"
#include "overlays/pill/schriften.h"
#include "recording_device.h"
#include "widgets_app.h"

namespace quorvel::ui::pill {
namespace {

using namespace std::chrono_literals;
using quorvel::testing::RecordingDevice;
using quorvel::testing::Shape;
using testing::Malstand;

const QRectF KAPSEL(14, 16, 196, 48);
const QColor DONE_TINT(51, 179, 142);  // the capsule skin in "done"
const QPointF A(99.76, 40.72), B(109.12, 48.64), C(124.96, 31.36);

class PillKapselHaken : public ::testing::Test {
 protected:
  void SetUp() override {
    quorvel::testing::widgets_app();
    schriften_einrichten();
    m.state = "done";
  }

  const std::vector<Shape>& haken(double now, const QRectF& cap = KAPSEL, const QColor& tint = DONE_TINT) {
    geraet.clear();
    QPainter p(&geraet);
    _cap_check(p, m.sicht(), cap, tint, now);
    p.end();
    return geraet.shapes();
  }
  const std::vector<Shape>& text(const QRectF& rect, const QString& zeile) {
    geraet.clear();
    QPainter p(&geraet);
    _cap_text(p, rect, zeile);
    p.end();
    return geraet.shapes();
  }
  // The points the stroke passes through, start first.
  static std::vector<QPointF> punkte(const Shape& strich) {
    std::vector<QPointF> out;
    for (int i = 0; i < strich.path.elementCount(); ++i) out.emplace_back(strich.path.elementAt(i));
    return out;
  }
  double advance(const Shape& zeile) const { return QFontMetrics(zeile.font, &geraet).horizontalAdvance(zeile.text); }

  Malstand m;
  RecordingDevice geraet{QSize(224, 85)};
};

void nahe(QPointF ist, QPointF soll, double tol = 1e-9) {
  EXPECT_NEAR(ist.x(), soll.x(), tol);
  EXPECT_NEAR(ist.y(), soll.y(), tol);
}

TEST_F(PillKapselHaken, FinishedMarkOverItsGlowWithTheWorkedGeometry) {
  m.done_t0 = m.jetzt();
  const auto& log = haken(m.jetzt() + 0.5);
  ASSERT_EQ(log.size(), 2u);
  const Shape& glow = log[0];
  EXPECT_EQ(glow.kind, Shape::Kind::Ellipse);
  EXPECT_EQ(glow.bounds, QRectF(88, 16, 48, 48));
  EXPECT_EQ(glow.pen.style(), Qt::NoPen);
  ASSERT_EQ(glow.brush.style(), Qt::RadialGradientPattern);
  const QGradientStops stops = glow.brush.gradient()->stops();
  EXPECT_EQ(stops.front().second, QColor(51, 179, 142, 70));
  EXPECT_EQ(stops.back().second, QColor(51, 179, 142, 0));

  const Shape& strich = log[1];
  const auto p = punkte(strich);
  ASSERT_EQ(p.size(), 3u);
  nahe(p[0], A);
  nahe(p[1], B);
  nahe(p[2], C);
  EXPECT_EQ(strich.pen.color(), QColor(102, 198, 170));
  EXPECT_EQ(strich.pen.widthF(), 3.0);
  EXPECT_EQ(strich.pen.capStyle(), Qt::RoundCap);
  EXPECT_EQ(strich.pen.joinStyle(), Qt::RoundJoin);
  EXPECT_EQ(strich.brush.style(), Qt::NoBrush);

  // The aurora capsule's tint in "done".
  EXPECT_EQ(haken(m.jetzt() + 0.5, KAPSEL, QColor(53, 168, 138))[1].pen.color(), QColor(103, 189, 167));
}

TEST_F(PillKapselHaken, StrokeRunsAtConstantSpeedAlongBothArms) {
  const double l1 = std::hypot(B.x() - A.x(), B.y() - A.y());
  const double l2 = std::hypot(C.x() - B.x(), C.y() - B.y());
  EXPECT_NEAR(l1, 12.26, 0.005);
  EXPECT_NEAR(l2, 23.44, 0.005);
  m.done_t0 = m.jetzt();

  // The first frame: no length yet, but the glow already in full.
  const auto& start = haken(m.done_t0);
  EXPECT_EQ(start[0].brush.gradient()->stops().front().second.alpha(), 70);
  for (QPointF p : punkte(start[1])) nahe(p, A);

  // A fifth of the time: still on the short arm.
  const auto kurz = punkte(haken(m.done_t0 + 0.064)[1]);
  ASSERT_EQ(kurz.size(), 2u);
  // Stamps near 1.75e9 s carry ~1e-7 s, some 1e-5 px of stroke.
  nahe(kurz[1], A + (B - A) * (0.2 * (l1 + l2) / l1), 1e-4);

  // Half the time: past the corner, 0.2385 of the long arm (5.59 px).
  const auto halb = punkte(haken(m.done_t0 + 0.16)[1]);
  ASSERT_EQ(halb.size(), 3u);
  nahe(halb[1], B);
  EXPECT_NEAR(std::hypot(halb[2].x() - B.x(), halb[2].y() - B.y()), 5.59, 0.005);
  EXPECT_NEAR(std::hypot(halb[2].x() - B.x(), halb[2].y() - B.y()) / l2, 0.2385, 0.0005);

  for (double spaeter : {0.32, 1.0}) nahe(punkte(haken(m.done_t0 + spaeter)[1]).back(), C, 1e-4);
}

TEST_F(PillKapselHaken, WholeMarkAtOnceWithReducedMotionOrWithoutAStamp) {
  m.done_t0 = 0.0;
  nahe(punkte(haken(m.jetzt())[1]).back(), C);
  m.done_t0 = m.jetzt();
  m.reduced_motion = true;
  nahe(punkte(haken(m.jetzt())[1]).back(), C);
}

TEST_F(PillKapselHaken, FlatCapsuleFallsBackWithoutDividingByZero) {
  m.done_t0 = m.jetzt();
  for (double nach : {0.0, 0.1, 0.5}) {
    SCOPED_TRACE(nach);
    const auto& log = haken(m.done_t0 + nach, QRectF(14, 16, 196, 0));
    ASSERT_EQ(log.size(), 2u);
    for (QPointF p : punkte(log[1])) nahe(p, QPointF(112, 16));
  }
}

TEST_F(PillKapselHaken, TextThatFitsIsDrawnWholeLeftAlignedAndCentred) {
  const QRectF rect(87.12, 16, 101.76, 48);
  const auto& log = text(rect, QStringLiteral("Hallo"));
  ASSERT_EQ(log.size(), 1u);
  const Shape& zeile = log[0];
  EXPECT_EQ(zeile.kind, Shape::Kind::Text);
  EXPECT_EQ(zeile.text, QStringLiteral("Hallo"));
  EXPECT_EQ(zeile.font.family(), QStringLiteral("Segoe UI Variable"));
  EXPECT_EQ(zeile.font.pointSize(), 9);
  EXPECT_EQ(zeile.pen.color(), QColor(255, 255, 255, 205));
  EXPECT_NEAR(zeile.bounds.left(), rect.left(), 1.0);
  const QFontMetrics fm(zeile.font, &geraet);
  EXPECT_NEAR(zeile.bounds.top(), rect.center().y() + (fm.ascent() - fm.descent()) / 2.0, 1.0);
}

TEST_F(PillKapselHaken, LongTextKeepsItsNewestWordsBehindAnEllipsis) {
  const QString lang = QStringLiteral("das ist ein recht langer Satz, dessen Anfang weichen muss, damit das Ende bleibt");
  const auto& log = text(QRectF(87.12, 16, 101.76, 48), lang);
  ASSERT_EQ(log.size(), 1u);
  const QString zeile = log[0].text;
  ASSERT_TRUE(zeile.startsWith(QChar(0x2026)));
  EXPECT_TRUE(lang.endsWith(zeile.mid(1)));
  EXPECT_GT(zeile.size(), 5);
  EXPECT_LE(advance(log[0]), 101);
}

TEST_F(PillKapselHaken, TextNeedsARectangleOfAtLeast24Px) {
  const QString wort = QStringLiteral("Spracheingabe");
  EXPECT_TRUE(text(QRectF(0, 0, 23.9, 20), wort).empty());
  const auto& log = text(QRectF(0, 0, 24, 20), wort);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_LE(advance(log[0]), 24);
  EXPECT_TRUE(log[0].text.startsWith(QChar(0x2026)));
}

}  // namespace
}  // namespace quorvel::ui::pill
