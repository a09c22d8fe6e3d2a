#include <QLinearGradient>

#include <cmath>
#include <vector>

#include "overlays/pill/farbe.h"
#include "overlays/pill/konstanten.h"
#include "zeichnen.h"

namespace quorvel::ui::pill {
namespace {

using testing::punkte;
using testing::Shape;
using Kind = Shape::Kind;
using Pegel = testing::Zeichnen;

std::vector<Shape> nur(const std::vector<Shape>& log, Kind kind) {
  std::vector<Shape> treffer;
  for (const Shape& s : log) {
    if (s.kind == kind) treffer.push_back(s);
  }
  return treffer;
}

// The bars of every catalogue skin of this mode, in silence and at full
// voice: their row, width, centre line and height.
TEST_F(Pegel, EveryCatalogueRowAtSilenceAndFullVoice) {
  struct Fall {
    const char* id;
    double cy;
    double maxh;
    double bw;
  };
  // The widths are 10.48, 13.52, 13.67, 16.02 and 10.48 px, unrounded.
  for (const Fall& f : {Fall{"kA", 22, 18, 125.8 / 12}, Fall{"kC", 23, 20, 13.52}, Fall{"uA", 30, 34, 191.4 / 14},
                        Fall{"eB", 26, 26, 16.02}, Fall{"mD", 23, 20, 125.8 / 12}}) {
    for (double b : {0.03, 1.0, 1.2}) {
      SCOPED_TRACE(std::string(f.id) + " " + std::to_string(b));
      skin(f.id);
      const int n = m.skin.bars;
      baender(n, b);
      const auto& log = male(_draw_sbars);
      const bool twin = m.skin.schalter("twin");
      const bool glass = m.skin.schalter("glass");
      const bool alt = m.skin.schalter("alt");
      // Glow, bar, highlight or twin block as the extras ask; then 16 scan
      // lines for the storm.
      const std::size_t je = twin ? 2 : (glass ? 2 : 1) + (alt ? 1 : 0);
      ASSERT_EQ(log.size(), je * n + (m.skin.schalter("scan") ? 16 : 0));
      const double h = std::max(3.0, b * f.maxh);
      for (int i = 0; i < n; ++i) {
        const Shape& bar = log[static_cast<std::size_t>(i) * je + (alt ? 1 : 0)];
        EXPECT_NEAR(bar.bounds.left(), 20 + i * (f.bw + 2.2), 1e-9) << i;
        EXPECT_NEAR(bar.bounds.width(), f.bw, 1e-9) << i;
        if (twin) {
          const double th = std::max(2.0, h * 0.5);
          EXPECT_NEAR(bar.bounds.bottom(), f.cy - 2, 1e-9);
          EXPECT_NEAR(bar.bounds.height(), th, 1e-9);
          const Shape& spiegel = log[static_cast<std::size_t>(i) * je + 1];
          EXPECT_NEAR(spiegel.bounds.top(), f.cy + 2, 1e-9);
          EXPECT_NEAR(spiegel.bounds.height(), 0.75 * th, 1e-9);
          EXPECT_EQ(spiegel.brush.color(), _al(QColor(m.skin.c1.c_str()), 90));
        } else {
          EXPECT_NEAR(bar.bounds.center().y(), f.cy, 1e-9);
          EXPECT_NEAR(bar.bounds.height(), h, 1e-9);
        }
      }
    }
  }
}

TEST_F(Pegel, TwoColourBarsGlowAdditivelyAndScanLinesDarkenTheCard) {
  skin("uA");
  baender(14, 0.5);
  const auto& log = male(_draw_sbars);
  const QColor cyan("#22d3ee"), magenta("#e879f9");
  for (int i = 0; i < 14; ++i) {
    const Shape& glow = log[2 * static_cast<std::size_t>(i)];
    const Shape& bar = log[2 * static_cast<std::size_t>(i) + 1];
    const QColor& col = i % 2 == 0 ? cyan : magenta;
    EXPECT_EQ(glow.kind, Kind::Ellipse);
    EXPECT_EQ(glow.bounds.center(), bar.bounds.center());
    EXPECT_EQ(bar.brush.color(), col);
    EXPECT_EQ(glow.mode, QPainter::CompositionMode_Plus);
    EXPECT_EQ(bar.mode, QPainter::CompositionMode_Plus);
  }
  const std::vector<Shape> linien = nur(log, Kind::Line);
  ASSERT_EQ(linien.size(), 16u);
  for (std::size_t k = 0; k < linien.size(); ++k) {
    EXPECT_EQ(linien[k].bounds, QRectF(6, 7 + 3.0 * k, 248, 0));
    EXPECT_EQ(linien[k].pen.color(), QColor(0, 0, 0, 46));
    EXPECT_EQ(linien[k].mode, QPainter::CompositionMode_SourceOver);
  }
}

TEST_F(Pegel, GlassBarsFadeFromTheSkinsFirstToItsSecondColourUnderAHighlight) {
  skin("kC");
  baender(10, 1.0);
  const auto& log = male(_draw_sbars);
  ASSERT_EQ(log.size(), 20u);
  const Shape& bar = log[0];
  ASSERT_EQ(bar.brush.style(), Qt::LinearGradientPattern);
  const auto* verlauf = static_cast<const QLinearGradient*>(bar.brush.gradient());
  EXPECT_EQ(verlauf->start(), QPointF(0, 13));
  EXPECT_EQ(verlauf->finalStop(), QPointF(0, 33));
  EXPECT_EQ(verlauf->stops()[0].second, QColor(0xba, 0xc8, 0xff, 245));
  EXPECT_EQ(verlauf->stops()[1].second, QColor(0x8c, 0xa0, 0xff, 70));
  const Shape& glanz = log[1];
  EXPECT_NEAR(glanz.bounds.left(), 21.2, 1e-9);
  EXPECT_NEAR(glanz.bounds.top(), 14.6, 1e-9);
  EXPECT_NEAR(glanz.bounds.width(), 13.52 - 2.4, 1e-9);
  EXPECT_NEAR(glanz.bounds.height(), 2, 1e-9);
  EXPECT_EQ(glanz.brush.color(), QColor(255, 255, 255, 140));
}

TEST_F(Pegel, GoldLinesHaveABrighterMiddleLineRightOfCentreInsideAFrame) {
  skin("eA");
  baender(16, 0.03);
  const auto& log = male(_draw_sbars);
  ASSERT_EQ(log.size(), 17u);
  EXPECT_EQ(log[0].bounds, QRectF(10, 9, 210, 34));
  EXPECT_EQ(log[0].pen.color(), QColor(0xd4, 0xb0, 0x4a, 100));
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    const Shape& linie = log[static_cast<std::size_t>(i) + 1];
    EXPECT_NEAR(linie.bounds.left(), 20 + 190.0 * i / 15, 1e-9);
    EXPECT_NEAR(linie.bounds.top(), 24.5, 1e-9);
    EXPECT_NEAR(linie.bounds.height(), 3, 1e-9);
    EXPECT_EQ(linie.pen.capStyle(), Qt::RoundCap);
    EXPECT_EQ(linie.pen.widthF(), i == 8 ? 2.6 : 1.7);
    EXPECT_EQ(linie.pen.color(), QColor(i == 8 ? "#f5e6b8" : "#d4b04a"));
  }
  // A single line stands in the middle.
  m.skin.bars = 1;
  baender(1, 1.0);
  EXPECT_NEAR(male(_draw_sbars).at(1).bounds.left(), 115, 1e-9);
}

// The onset effects no catalogue skin sets, on the storm's 252 x 52 card.
TEST_F(Pegel, SweepGlintsRingsAndBurstsFollowAnOnset) {
  skin("uA");
  m.skin.extras.erase("scan");
  m.skin.extras.erase("alt");
  m.skin.extras["sweep"] = true;
  m.skin.extras["glints"] = true;
  m.skin.extras["shock"] = std::string("#ff8800");
  m.skin.extras["burst"] = std::vector<std::string>{"#ff0000", "#00ff00"};
  baender(14, 0.03);
  struct Fall {
    double alter_s;
    double lx;     // sweep centre; 0: no sweep
    int glint_a;   // glint alpha; 0: none
    bool ring;
    std::size_t teilchen;
  };
  const QPointF kreuze[] = {{24, 16}, {91, 19}, {158, 22}, {225, 25}};
  for (const Fall& f : {Fall{0.0, 20, 210, true, 10}, Fall{0.25, 130, 78, true, 0}, Fall{0.45, 218, 0, true, 0},
                        Fall{0.61, 0, 0, false, 0}}) {
    SCOPED_TRACE(f.alter_s);
    m.impulses = {m.jetzt() - f.alter_s};
    m.parts.clear();
    m.extra.clear();
    const auto& log = male(_draw_sbars);
    std::vector<Shape> band, glanz, ringe, teile;
    for (std::size_t k = 14; k < log.size(); ++k) {
      const Shape& s = log[k];
      if (s.kind == Kind::Line) glanz.push_back(s);
      if (s.kind == Kind::Rect) band.push_back(s);
      if (s.kind == Kind::Ellipse) (s.brush.style() == Qt::NoBrush ? ringe : teile).push_back(s);
    }
    ASSERT_EQ(band.size(), f.lx > 0 ? 1u : 0u);
    if (f.lx > 0) {
      EXPECT_NEAR(band[0].bounds.left(), f.lx - 20, 1e-4);
      EXPECT_NEAR(band[0].bounds.top(), 8, 1e-9);
      EXPECT_NEAR(band[0].bounds.height(), 44, 1e-9);
      EXPECT_EQ(band[0].mode, QPainter::CompositionMode_Plus);
      const auto* verlauf = static_cast<const QLinearGradient*>(band[0].brush.gradient());
      EXPECT_EQ(verlauf->stops()[1].second.alpha(), static_cast<int>(120 * (1 - f.alter_s / 0.5)));
    }
    ASSERT_EQ(glanz.size(), f.glint_a > 0 ? 8u : 0u);
    for (std::size_t k = 0; k < glanz.size(); ++k) {
      EXPECT_EQ(glanz[k].bounds.center(), kreuze[k / 2]);
      EXPECT_EQ(glanz[k].pen.color().alpha(), f.glint_a);
    }
    ASSERT_EQ(ringe.size(), f.ring ? 1u : 0u);
    if (f.ring) {
      EXPECT_EQ(ringe[0].pen.color().rgb(), QColor("#ff8800").rgb());
    }
    EXPECT_EQ(teile.size(), f.teilchen);
  }
  // The lines variant bursts too.
  m.skin.extras["lines"] = true;
  m.impulses = {m.jetzt()};
  m.parts.clear();
  m.extra.clear();
  male(_draw_sbars);
  EXPECT_EQ(m.parts.size(), 10u);
}

}  // namespace
}  // namespace quorvel::ui::pill
