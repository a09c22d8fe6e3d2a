#include <cmath>
#include <optional>

#include "overlays/pill/farbe.h"
#include "zeichnen.h"

namespace quorvel::ui::pill {
namespace {

using testing::erwarte_rechteck;
using testing::punkte;
using testing::Shape;
using testing::um;
using Minimal = testing::Zeichnen;

// The bar and the dot at rest, at full level, on a fresh spring and in a
// tinted state. `feder` is where the spring already stands (settled there),
// none for a spring that starts at 0 on this frame.
TEST_F(Minimal, BarAndDotTakeTheirWorkedSizes) {
  struct Fall {
    const char* id;
    Zeichner zeichner;
    const char* feder_name;
    std::optional<double> feder;
    double env;
    bool onset;
    const char* state;
    QRectF form;
  };
  const QColor weiss("#f5f5f7");
  const Fall faelle[] = {
      {"mA", _draw_snapbar, "b", std::nullopt, 0.0, false, "listening", QRectF(87.5, 17.5, 5, 5)},
      {"mA", _draw_snapbar, "b", 0.0, 0.0, false, "listening", QRectF(87.5, 17.5, 5, 5)},
      {"mA", _draw_snapbar, "b", 1.0, 1.0, false, "done", QRectF(26, 17.5, 128, 5)},
      {"mC", _draw_dotpunch, "r", std::nullopt, 0.0, false, "listening", um(QPointF(31, 31), 2.5, 2.5)},
      {"mC", _draw_dotpunch, "r", 4.0, 0.0, false, "listening", um(QPointF(31, 31), 4, 4)},
      {"mC", _draw_dotpunch, "r", 22.0, 1.0, true, "loading", um(QPointF(31, 31), 22, 22)},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(std::string(f.id) + " " + f.state);
    skin(f.id);
    m.state = f.state;
    m.env = f.env;
    m.sp1.clear();
    if (f.feder) m.sp1[f.feder_name] = Spring{*f.feder, 0.0};
    m.impulses.clear();
    if (f.onset) m.impulses = {m.jetzt()};
    const auto& log = male(f.zeichner);
    ASSERT_EQ(log.size(), 1u);
    erwarte_rechteck(log[0].bounds, f.form);
    EXPECT_EQ(log[0].pen.style(), Qt::NoPen);
    EXPECT_EQ(log[0].brush.color(), _faerbe(m.sicht(), weiss));
  }
  // A body narrower than 44 px keeps the bar a dot whatever the level.
  skin("mA");
  m.state = "listening";
  m.env = 1.0;
  m.sp1["b"] = Spring{1.0, 0.0};
  EXPECT_NEAR(male(_draw_snapbar, QRectF(4, 4, 40, 32)).at(0).bounds.width(), 5, 1e-9);
}

TEST_F(Minimal, SnapBarRingsFollowOnsetsOfTheLastHalfSecond) {
  struct Fall {
    const char* ring;  // the skin's shock colour; null: key missing
    double alter_s;
    bool ring_da;
    QColor farbe;
  };
  for (const Fall& f : {Fall{"#ff0000", 0.25, true, QColor("#ff0000")}, Fall{nullptr, 0.25, true, QColor("#ffffff")},
                        Fall{"#ff0000", 0.5, false, QColor()}}) {
    SCOPED_TRACE(f.alter_s);
    skin("mA");
    if (f.ring) {
      m.skin.extras["shock"] = std::string(f.ring);
    } else {
      m.skin.extras.erase("shock");
    }
    m.impulses = {m.jetzt() - f.alter_s};
    const auto& log = male(_draw_snapbar);
    ASSERT_EQ(log.size(), f.ring_da ? 2u : 1u);
    if (!f.ring_da) continue;
    const Shape& ring = log[1];
    const double e = 1 - std::pow(0.5, 4);
    erwarte_rechteck(ring.bounds, um(QPointF(90, 20), 61.92 * e, 10.24 * e));
    EXPECT_EQ(ring.pen.color(), _al(f.farbe, 200 * 0.5));
    EXPECT_EQ(ring.mode, QPainter::CompositionMode_Plus);
  }
}

TEST_F(Minimal, PulseLineZigzagsAcrossTheBody) {
  skin("mB");
  baender(26, 0.05);
  m.springs[26][1].x = 1.03;
  m.springs[26][2].x = 0.03;
  const auto& log = male(_draw_pulseline);
  ASSERT_EQ(log.size(), 1u);
  const std::vector<QPointF> p = punkte(log[0].path);
  ASSERT_EQ(p.size(), 26u);
  for (std::size_t i = 0; i < p.size(); ++i) EXPECT_NEAR(p[i].x(), 18 + 6.16 * i, 1e-9) << i;
  EXPECT_NEAR(p[0].y(), 20.08, 1e-9);   // even points drop below the middle
  EXPECT_NEAR(p[1].y(), 16, 1e-9);      // odd points rise; 1.03 is 4 px
  EXPECT_NEAR(p[2].y(), 20, 1e-9);      // the floor lies on the line
  EXPECT_NEAR(p[3].y(), 19.92, 1e-9);
  EXPECT_NEAR(p[25].x(), 172, 1e-9);
  EXPECT_EQ(log[0].pen.color(), QColor("#e5e7eb"));
  EXPECT_EQ(log[0].pen.widthF(), 1.5);
  EXPECT_EQ(log[0].pen.joinStyle(), Qt::RoundJoin);
  EXPECT_EQ(log[0].brush.style(), Qt::NoBrush);

  // One band puts its point in the middle instead of dividing by zero.
  m.skin.bars = 1;
  baender(1, 1.0);
  for (const Shape& s : male(_draw_pulseline)) {
    for (QPointF q : punkte(s.path)) {
      EXPECT_NEAR(q.x(), 95, 1e-9);
      EXPECT_TRUE(std::isfinite(q.y()));
    }
  }
}

TEST_F(Minimal, DotPunchSwellsOnlyWithinAFifthOfASecondOfAnOnset) {
  skin("mC");
  for (double alter : {0.0, 0.1, 0.2, 0.3}) {
    SCOPED_TRACE(alter);
    m.impulses = {m.jetzt() - alter};
    const double ziel = 4 + 5 * std::max(0.0, 1 - alter / 0.2);
    m.sp1["r"] = Spring{ziel, 0.0};
    EXPECT_NEAR(male(_draw_dotpunch).at(0).bounds.width(), 2 * ziel, 1e-4);
  }
}

}  // namespace
}  // namespace quorvel::ui::pill
