#include "overlays/pill/drawers/karte.h"

#include <gtest/gtest.h>

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "../malstand.h"
#include "overlays/pill/zustandsfarben.h"
#include "recording_device.h"
#include "widgets_app.h"

namespace quorvel::ui::pill {
namespace {

using quorvel::testing::RecordingDevice;
using quorvel::testing::Shape;
using testing::Malstand;

QPainterPath abgerundet(const QRectF& r, double rad) {
  QPainterPath pfad;
  pfad.addRoundedRect(r, rad, rad);
  return pfad;
}

class PillKarte : public ::testing::Test {
 protected:
  void SetUp() override { quorvel::testing::widgets_app(); }

  // Paints the card of `skin_id` and keeps the painter's pen and brush.
  QRectF karte(const std::string& skin_id) {
    m.skin = skins::get_skin(skin_id);
    m.extra.clear();
    return karte();
  }
  QRectF karte() {
    geraet.clear();
    QPainter p(&geraet);
    const QRectF r = _card(p, m.sicht(), m.skin.w, m.skin.h);
    stift = p.pen();
    pinsel = p.brush();
    p.end();
    return r;
  }
  const std::vector<Shape>& log() const { return geraet.shapes(); }

  Malstand m;
  RecordingDevice geraet{QSize(260, 120)};
  QPen stift;
  QBrush pinsel;
};

TEST_F(PillKarte, ClassicCardHasHaloBodyAndOutlineFollowingTheLevel) {
  m.env = 0.5;
  const QRectF r = karte("mA");  // Snap Bar, 180 x 40
  EXPECT_EQ(r, QRectF(4, 4, 172, 32));
  ASSERT_EQ(log().size(), 3u);
  const double rad = 32.0 / 3;

  const Shape& halo = log()[0];
  EXPECT_EQ(halo.path, abgerundet(QRectF(1.5, 1.5, 177, 37), rad + 2.5));
  EXPECT_EQ(halo.pen.style(), Qt::NoPen);
  EXPECT_EQ(halo.brush.color(), QColor(0xf5, 0xf5, 0xf7, 29));

  const Shape& koerper = log()[1];
  EXPECT_EQ(koerper.path, abgerundet(r, rad));
  EXPECT_EQ(koerper.pen.style(), Qt::NoPen);
  EXPECT_EQ(koerper.brush.color(), QColor(0x10, 0x11, 0x14, 248));

  const Shape& rand = log()[2];
  EXPECT_EQ(rand.path, abgerundet(r, rad));
  EXPECT_EQ(rand.brush.style(), Qt::NoBrush);
  EXPECT_EQ(rand.pen.color(), QColor(0xf5, 0xf5, 0xf7, 95));
  EXPECT_EQ(rand.pen.widthF(), 1.1);

  // The drawer starts from the outline pen and no brush.
  EXPECT_EQ(stift, rand.pen);
  EXPECT_EQ(pinsel.style(), Qt::NoBrush);
}

TEST_F(PillKarte, ClassicAlphasRunLinearlyWithTheLevelAndAreClamped) {
  struct Fall {
    double env;
    int halo, rand;
  };
  for (Fall f : {Fall{0.0, 16, 60}, Fall{1.0, 42, 130}, Fall{9.0, 250, 255}, Fall{-5.0, 0, 0}}) {
    SCOPED_TRACE(f.env);
    m.env = f.env;
    karte("kA");
    EXPECT_EQ(log()[0].brush.color().alpha(), f.halo);
    EXPECT_EQ(log()[2].pen.color().alpha(), f.rand);
  }
}

TEST_F(PillKarte, CornerRadiusFollowsTheBodyHeightUpTo16) {
  struct Fall {
    const char* id;
    double rad;
  };
  for (Fall f : {Fall{"kA", 12.0}, Fall{"kD", 16.0}}) {  // Pure Snap 190 x 44, Neon Dot 72 x 72
    SCOPED_TRACE(f.id);
    const QRectF r = karte(f.id);
    EXPECT_EQ(log()[1].path, abgerundet(r, f.rad));
  }
}

TEST_F(PillKarte, WithoutGlowThereIsNoHaloAndWithoutBgTheDefaultFill) {
  m.skin = skins::get_skin("kA");
  m.skin.glow = false;
  m.skin.extras.erase("bg");
  karte();
  ASSERT_EQ(log().size(), 2u);
  EXPECT_EQ(log()[0].brush.color(), QColor(0x0d, 0x0f, 0x15, 248));
}

TEST_F(PillKarte, TheOutlineFollowsTheStateTintButTheFillDoesNot) {
  m.state = "done";
  karte("kD");
  const QColor c1 = _faerbe(m.sicht(), "#22d3ee");
  EXPECT_EQ(log()[2].pen.color().rgb(), c1.rgb());
  EXPECT_EQ(log()[1].brush.color(), QColor(0x0a, 0x06, 0x14, 248));
}

TEST_F(PillKarte, GlassModeDrawsNothingButStillGivesTheBody) {
  m.bg_mode = "glass";
  for (const char* id : {"mA", "pA"}) {
    SCOPED_TRACE(id);
    const QRectF r = karte(id);
    EXPECT_EQ(r, QRectF(4, 4, m.skin.w - 8, m.skin.h - 8));
    EXPECT_TRUE(log().empty());
    EXPECT_EQ(stift, QPen());
    EXPECT_EQ(pinsel, QBrush());
  }
}

TEST_F(PillKarte, PremiumDialIsACircleWithShadowGraphiteBodyAndGradientEdge) {
  m.env = 1.0;  // the premium card does not move with the voice
  const QRectF r = karte("pA");  // Pulse Dial, 86 x 86
  EXPECT_EQ(r, QRectF(4, 4, 78, 78));
  ASSERT_EQ(log().size(), 3u);

  const Shape& schatten = log()[0];
  EXPECT_EQ(schatten.path, abgerundet(QRectF(4, 6, 78, 78), 39));
  EXPECT_EQ(schatten.brush.color(), QColor(0, 0, 0, 38));
  EXPECT_EQ(schatten.pen.style(), Qt::NoPen);

  const Shape& koerper = log()[1];
  EXPECT_EQ(koerper.path, abgerundet(r, 39));
  ASSERT_EQ(koerper.brush.style(), Qt::LinearGradientPattern);
  const auto* verlauf = static_cast<const QLinearGradient*>(koerper.brush.gradient());
  EXPECT_EQ(verlauf->start(), QPointF(0, 4));
  EXPECT_EQ(verlauf->finalStop(), QPointF(0, 82));
  const QGradientStops graphit{{0.0, QColor("#1c222e")}, {0.38, QColor("#151a24")}, {1.0, QColor("#0d1118")}};
  EXPECT_EQ(verlauf->stops(), graphit);

  const Shape& kante = log()[2];
  EXPECT_EQ(kante.path, abgerundet(QRectF(4.45, 4.45, 77.1, 77.1), 38.6));
  EXPECT_EQ(kante.brush.style(), Qt::NoBrush);
  EXPECT_EQ(kante.pen.widthF(), 0.8);
  const QGradientStops rand{{0.0, QColor(185, 200, 255, 92)}, {0.42, QColor(0x81, 0x9c, 0xff, 26)},
                            {1.0, QColor(2, 4, 9, 180)}};
  EXPECT_EQ(kante.pen.brush().gradient()->stops(), rand);
  EXPECT_EQ(stift, kante.pen);
  EXPECT_EQ(pinsel.style(), Qt::NoBrush);
}

TEST_F(PillKarte, PremiumSmokeCardsHaveRadius22AndSmokeStops) {
  for (const char* id : {"pB", "pC", "pD"}) {
    SCOPED_TRACE(id);
    const QRectF r = karte(id);
    EXPECT_EQ(log()[1].path, abgerundet(r, 22));
    const QGradientStops rauch{{0.0, QColor("#263552")}, {0.24, QColor("#17223a")}, {1.0, QColor("#0a0f1c")}};
    EXPECT_EQ(log()[1].brush.gradient()->stops(), rauch);
  }
}

}  // namespace
}  // namespace quorvel::ui::pill
