#include <cmath>
#include <numbers>
#include <vector>

#include "overlays/pill/farbe.h"
#include "overlays/pill/konstanten.h"
#include "zeichnen.h"

namespace quorvel::ui::pill {
namespace {

using testing::punkte;
using testing::Shape;
using Elegant = testing::Zeichnen;
constexpr double PI = std::numbers::pi;

TEST_F(Elegant, BlastBallsSwellInTheirPaletteUnderAHighlight) {
  const char* palette[] = {"#f472b6", "#facc15", "#4ade80", "#38bdf8", "#a78bfa"};
  struct Fall {
    double band;
    const char* state;
    double radius;
  };
  for (const Fall& f : {Fall{0.05, "listening", 3.624}, Fall{1.0, "done", 15.48}}) {
    SCOPED_TRACE(f.state);
    skin("uC");
    // A colour preset does not reach the palette.
    m.skin.c1 = "#000000";
    m.state = f.state;
    baender(9, f.band);
    const auto& log = male(_draw_blast);
    ASSERT_EQ(log.size(), 18u);
    for (std::size_t i = 0; i < 9; ++i) {
      const Shape& ball = log[2 * i];
      const Shape& glanz = log[2 * i + 1];
      EXPECT_NEAR(ball.bounds.center().x(), 24 + 25.25 * i, 1e-9);
      EXPECT_NEAR(ball.bounds.center().y(), 30, 1e-9);
      EXPECT_NEAR(ball.bounds.width(), 2 * f.radius, 1e-9);
      EXPECT_EQ(ball.brush.color(), _faerbe(m.sicht(), palette[i % 5]));
      EXPECT_EQ(ball.pen.style(), Qt::NoPen);
      EXPECT_NEAR(glanz.bounds.center().x(), ball.bounds.center().x() - 0.3 * f.radius, 1e-9);
      EXPECT_NEAR(glanz.bounds.center().y(), 30 - 0.35 * f.radius, 1e-9);
      EXPECT_NEAR(glanz.bounds.width(), 2 * std::max(0.6, 0.22 * f.radius), 1e-9);
      EXPECT_EQ(glanz.brush.color(), QColor(255, 255, 255, 190));
    }
  }
}

TEST_F(Elegant, BlastRingsOnlyForASkinThatSetsThem) {
  skin("uC");
  baender(9, 0.05);
  m.impulses = {m.jetzt() - 0.1};
  for (const char* ring : {"", "#ff0000"}) {
    SCOPED_TRACE(ring);
    m.skin.extras["shock"] = std::string(ring);
    const auto& log = male(_draw_blast);
    ASSERT_EQ(log.size(), *ring ? 19u : 18u);
    if (*ring) {
      EXPECT_EQ(log[18].pen.color().rgb(), QColor(ring).rgb());
      const double e = 1 - std::pow(1 - 0.1 / 0.55, 4);
      EXPECT_NEAR(log[18].bounds.width(), 2 * e * 0.42 * 242, 1e-4);
      EXPECT_NEAR(log[18].bounds.height(), 2 * e * 0.4 * 52, 1e-4);
    }
  }
}

TEST_F(Elegant, ChampagneGrowsOneBubblePerFrameUpToTwentySix) {
  skin("eC");
  struct Fall {
    int aufrufe;
    std::size_t blasen;
  };
  int bisher = 0;
  for (const Fall& f : {Fall{1, 1}, Fall{25, 25}, Fall{26, 26}, Fall{40, 26}}) {
    SCOPED_TRACE(f.aufrufe);
    std::vector<Shape> log;
    for (; bisher < f.aufrufe; ++bisher) log = male(_draw_champagne);
    ASSERT_EQ(log.size(), f.blasen);
    for (const Shape& b : log) {
      EXPECT_EQ(b.mode, QPainter::CompositionMode_Plus);
      // Silence: at most alpha 51 and radius 0.8 of a size of 0.6 .. 1.4.
      EXPECT_LE(b.brush.color().alpha(), 51);
      EXPECT_GE(b.bounds.width(), 2 * 0.8 * 0.6 - 1e-9);
      EXPECT_LT(b.bounds.width(), 2 * 0.8 * 1.4);
      EXPECT_EQ(b.brush.color().rgb(), QColor("#e9d8a6").rgb());
    }
    if (f.aufrufe == 1) {
      // Drawn one step above its start, 8 px over the bottom.
      const double y = log[0].bounds.center().y();
      EXPECT_LE(y, 50 - 6 * 0.3 * m.dt * 8 + 1e-9);
      EXPECT_GT(y, 50 - 18 * 0.3 * m.dt * 8);
    }
  }
}

TEST_F(Elegant, ABubblePastTheTopComesBackAtTheBottomInTheSameFrame) {
  skin("eC");
  m.skin.c1 = "#ff0000";
  m.env = 1.0;
  for (int i = 0; i < 26; ++i) male(_draw_champagne);
  // A step long enough to carry every bubble past the top.
  m.dt = 1.0;
  const auto& log = male(_draw_champagne);
  ASSERT_EQ(log.size(), 26u);
  for (const Shape& b : log) {
    EXPECT_DOUBLE_EQ(b.bounds.center().y(), 50);
    EXPECT_GE(b.bounds.center().x(), 18);
    EXPECT_LT(b.bounds.center().x(), 18 + 164);
    EXPECT_LE(b.brush.color().alpha(), 229);
    EXPECT_EQ(b.brush.color().rgb(), QColor("#ff0000").rgb());
  }
}

TEST_F(Elegant, SilkRibbonsArePinnedAtTheEndsAndSwingWithTheSpring) {
  skin("eD");
  m.dt = 0;
  m.skin.c1 = "#ff0000";  // a preset reaches ribbons 1 and 2 only
  // The phase that puts ribbon 0's middle point on its crest.
  m.phase = (PI / 2 - 0.22 * 28 + 2 * PI) / 0.8;
  for (auto [amp, schwung] : {std::pair{1.0, 12.0}, std::pair{0.0, 0.72}, std::pair{-0.3, 0.72}}) {
    SCOPED_TRACE(amp);
    m.sp1["a"] = Spring{amp, 0.0};
    const auto& log = male(_draw_silk);
    ASSERT_EQ(log.size(), 3u);
    for (const Shape& band : log) {
      const std::vector<QPointF> p = punkte(band.path);
      ASSERT_EQ(p.size(), 57u);
      EXPECT_NEAR(p[1].x() - p[0].x(), 198.0 / 56, 1e-9);
      EXPECT_NEAR(p.front().y(), 24, 1e-9);
      EXPECT_NEAR(p.back().y(), 24, 1e-9);
      EXPECT_EQ(band.brush.style(), Qt::NoBrush);
    }
    EXPECT_NEAR(punkte(log[0].path)[28].y(), 24 + schwung, 1e-9);
  }
  const auto& log = male(_draw_silk);
  EXPECT_EQ(log[0].pen.color(), _al(QColor("#f5e6b8"), 100));
  EXPECT_EQ(log[0].pen.widthF(), 1.0);
  EXPECT_EQ(log[1].pen.color(), _al(QColor("#ff0000"), 230));
  EXPECT_EQ(log[1].pen.widthF(), 1.8);
  EXPECT_EQ(log[2].pen.color(), _al(QColor("#b48c32"), 130));
  EXPECT_EQ(log[2].pen.widthF(), 1.2);
}

}  // namespace
}  // namespace quorvel::ui::pill
