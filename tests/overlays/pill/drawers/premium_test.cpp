#include <QLinearGradient>
#include <QRadialGradient>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "overlays/pill/farbe.h"
#include "zeichnen.h"

namespace quorvel::ui::pill {
namespace {

using testing::punkte;
using testing::radial;
using testing::Shape;
using Premium = testing::Zeichnen;

constexpr double PI = std::numbers::pi;

struct Art {
  const char* id;
  Zeichner zeichner;
};
const Art ARTEN[] = {{"pA", _draw_pulsedial}, {"pB", _draw_vaporwave}, {"pC", _draw_echobeads},
                     {"pD", _draw_signalfold}};

// A glow's gradient reaches exactly its disc's edge; a bead's reaches past it.
bool ist_glow(const Shape& s) {
  return s.brush.gradient() && std::abs(radial(s).radius() - s.bounds.width() / 2) < 1e-9;
}
std::vector<Shape> perlen(const std::vector<Shape>& log) {
  std::vector<Shape> liste;
  for (const Shape& s : log)
    if (!ist_glow(s)) liste.push_back(s);
  return liste;
}

void erwarte_gleich(const std::vector<Shape>& a, const std::vector<Shape>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(punkte(a[i].path), punkte(b[i].path)) << i;
    EXPECT_EQ(a[i].pen.color(), b[i].pen.color()) << i;
  }
}

TEST_F(Premium, DoneShowsOnlyTheCheckMarkStrokedInOverAThirdOfASecond) {
  const double l1 = std::sqrt(50.0);
  const double l2 = std::sqrt(221.0);
  struct Fall {
    double seit;
    bool ruhig;
    int punkte;
    double anteil_c;  // how far the long leg reaches towards C
  };
  // At the first frame (a stroke of no length: Qt keeps only its start),
  // halfway through the ease, done, and done at once with reduced motion.
  const double halb = (0.5 * (l1 + l2) - l1) / l2;
  for (const Art& art : ARTEN) {
    for (const Fall& f : {Fall{0.0, false, 1, 0}, Fall{0.17, false, 3, halb}, Fall{0.34, false, 3, 1},
                          Fall{0.0, true, 3, 1}}) {
      SCOPED_TRACE(std::string(art.id) + " " + std::to_string(f.seit));
      skin(art.id);
      m.state = "done";
      m.reduced_motion = f.ruhig;
      m.state_t0 = m.jetzt() - f.seit;
      const auto& log = male(art.zeichner);
      ASSERT_EQ(log.size(), 1u);
      const QPointF c = koerper().center();
      const std::vector<QPointF> pfad = punkte(log[0].path);
      ASSERT_EQ(pfad.size(), static_cast<std::size_t>(f.punkte));
      EXPECT_EQ(pfad[0], c + QPointF(-7, 0));
      if (f.punkte > 1) {
        EXPECT_EQ(pfad[1], c + QPointF(-2, 5));
        // the wall clock's seconds near 1.75e9 carry about 1e-7 s
        EXPECT_NEAR(pfad[2].x(), c.x() - 2 + 10 * f.anteil_c, 1e-5);
        EXPECT_NEAR(pfad[2].y(), c.y() + 5 - 11 * f.anteil_c, 1e-5);
      }
      EXPECT_EQ(log[0].brush.style(), Qt::NoBrush);
      EXPECT_EQ(log[0].pen.widthF(), 2.1);
      EXPECT_EQ(log[0].pen.capStyle(), Qt::RoundCap);
      EXPECT_EQ(log[0].pen.joinStyle(), Qt::RoundJoin);
      EXPECT_EQ(log[0].pen.color(), _colors(m.sicht()).cc);
    }
  }
}

TEST_F(Premium, ReducedMotionShowsTheEndPoseOfInsertingAtOnce) {
  m.state = "inserting";
  m.reduced_motion = true;
  m.state_t0 = m.jetzt();
  m.phase = 1.3;
  m.env = 0.9;

  skin("pA");  // body (4, 4, 78, 78), centre (43, 43)
  auto log = male(_draw_pulsedial);
  ASSERT_EQ(log.size(), 12u);
  for (int i = 0; i < 10; ++i) {
    EXPECT_NEAR(log[i].bounds.height(), 3, 1e-12);
    const QLinearGradient& g = *static_cast<const QLinearGradient*>(log[i].brush.gradient());
    EXPECT_EQ(g.stops()[0].second.alpha(), 89);  // R(255 * 0.35)
    EXPECT_EQ(g.stops()[1].second.alpha(), 61);  // R(174 * 0.35)
  }
  EXPECT_EQ(log[10].bounds.center(), QPointF(57, 43));
  EXPECT_EQ(radial(log[10]).stops()[0].second.alpha(), 68);  // 50 + R(18)
  testing::erwarte_rechteck(log[11].bounds, testing::um(QPointF(57, 43), 5.2, 5.2));

  skin("pB");  // body (4, 4, 214, 58): the waves gather at (189, 33)
  log = male(_draw_vaporwave);
  ASSERT_EQ(log.size(), 4u);
  for (int k = 0; k < 3; ++k)
    for (const QPointF& pt : punkte(log[k].path)) EXPECT_EQ(pt, QPointF(189, 33));
  EXPECT_EQ(log[3].bounds.center(), QPointF(189, 33));
  EXPECT_EQ(radial(log[3]).radius(), 15);
  EXPECT_EQ(radial(log[3]).stops()[0].second, _al(_colors(m.sicht()).c1, 46));

  skin("pD");  // body (4, 4, 194, 56): span 34 .. 168, gathered at 169
  log = male(_draw_signalfold);
  ASSERT_EQ(log.size(), 5u);
  for (int k = 0; k < 3; ++k)
    for (const QPointF& pt : punkte(log[k].path)) EXPECT_EQ(pt, QPointF(169, 32));
  EXPECT_EQ(log[3].kind, Shape::Kind::Line);
  EXPECT_EQ(punkte(log[3].path), (std::vector<QPointF>{{168, 22}, {168, 42}}));
  EXPECT_EQ(log[3].pen.widthF(), 1.1);
  EXPECT_EQ(log[4].bounds.center(), QPointF(168, 32));
  EXPECT_EQ(radial(log[4]).radius(), 12);
  EXPECT_EQ(radial(log[4]).stops()[0].second.alpha(), 40);

  skin("pC");  // body (4, 4, 176, 50): the beads gather at cx + 58 = 150
  log = male(_draw_echobeads);
  ASSERT_EQ(log.size(), 13u);  // none big enough for a glow
  for (int i = 0; i <= 12; ++i) {
    const double radius = (1.8 + 2.4 * std::sin(PI * i / 12)) * 0.3;
    EXPECT_EQ(log[i].bounds.center(), QPointF(150, 29));
    EXPECT_NEAR(log[i].bounds.width(), 2 * radius, 1e-9);
    const auto stops = radial(log[i]).stops();
    EXPECT_EQ(stops[0].second.alpha(), 153);
    EXPECT_EQ(stops[1].second.alpha(), 153);
    EXPECT_EQ(stops[2].second.alpha(), 101);
  }
}

TEST_F(Premium, DialTicksStartAtNineOClockAndRunClockwiseWithTheBrightEndOutside) {
  skin("pA");
  m.env = 0.0;
  const auto& log = male(_draw_pulsedial);
  ASSERT_EQ(log.size(), 12u);
  const QPointF mitte(43, 43);
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    const double winkel = (36.0 * i - 90) * PI / 180;
    const QPointF ort = log[i].transform.map(log[i].bounds.center());
    EXPECT_NEAR(ort.x(), mitte.x() + 21 * std::sin(winkel), 1e-9);
    EXPECT_NEAR(ort.y(), mitte.y() - 21 * std::cos(winkel), 1e-9);
    const QLinearGradient& g = *static_cast<const QLinearGradient*>(log[i].brush.gradient());
    const QLineF aussen(mitte, log[i].transform.map(g.start()));
    const QLineF innen(mitte, log[i].transform.map(g.finalStop()));
    EXPECT_GT(aussen.length(), innen.length());
  }
  // tick 0 on the left, tick 5 on the right
  EXPECT_LT(log[0].transform.map(QPointF()).x(), 43);
  EXPECT_GT(log[5].transform.map(QPointF()).x(), 43);
}

// In silence the dial and the beads lie still, whatever the phase; a level
// below the floor, above 1 or no number at all acts as the nearest bound.
TEST_F(Premium, SilenceAndOutOfRangeLevels) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  m.phase = 2.7;
  skin("pA");
  for (double env : {0.0, -0.4, nan}) {
    m.env = env;
    const auto& log = male(_draw_pulsedial);
    ASSERT_EQ(log.size(), 12u);
    for (int i = 0; i < 10; ++i) {
      EXPECT_NEAR(log[i].bounds.height(), 7, 1e-12);
      const QLinearGradient& g = *static_cast<const QLinearGradient*>(log[i].brush.gradient());
      EXPECT_EQ(g.stops()[0].second.alpha(), 107);  // R(255 * 0.42)
      EXPECT_EQ(g.stops()[1].second.alpha(), 73);
    }
    EXPECT_EQ(radial(log[10]).stops()[0].second.alpha(), 50);
    EXPECT_NEAR(log[11].bounds.width(), 2 * 5.2, 1e-12);
  }
  m.env = 1.6;
  EXPECT_EQ(radial(male(_draw_pulsedial)[10]).stops()[0].second.alpha(), 70);
  EXPECT_NEAR(male(_draw_pulsedial)[11].bounds.width(), 2 * 7.8, 1e-12);

  skin("pC");
  for (double env : {0.0, -1.0, nan}) {
    m.env = env;
    const auto& log = male(_draw_echobeads);
    ASSERT_EQ(log.size(), 13u);
    for (int i = 0; i <= 12; ++i) {
      EXPECT_EQ(log[i].bounds, testing::um(QPointF(92 - 54 + 9 * i, 29), 1.7, 1.7));
      EXPECT_EQ(radial(log[i]).stops()[0].second.alpha(), std::nearbyint(255 * (0.4 + 0.54 * std::sin(PI * i / 12))));
    }
  }

  // The line skins keep a faint wave at their floor of 0.08.
  for (const Art& art : {ARTEN[1], ARTEN[3]}) {
    SCOPED_TRACE(art.id);
    skin(art.id);
    m.env = 0.08;
    const std::vector<Shape> boden = male(art.zeichner);
    ASSERT_EQ(boden.size(), 3u);
    EXPECT_GT(boden[0].bounds.height(), 0.5);
    for (double env : {0.0, -2.0, nan}) {
      m.env = env;
      erwarte_gleich(male(art.zeichner), boden);
    }
    m.env = 1.0;
    const std::vector<Shape> voll = male(art.zeichner);
    m.env = 3.0;
    erwarte_gleich(male(art.zeichner), voll);
  }
}

// The busy motion runs on the phase alone; its highlight wraps from the last
// element to the first, so a head half-way between them lights both alike.
TEST_F(Premium, TheBusyHighlightWrapsAndIgnoresTheLevel) {
  m.state = "transcribing";
  skin("pC");
  m.phase = 12.5 / 2.3;
  const std::vector<Shape> beads = perlen(male(_draw_echobeads));
  ASSERT_EQ(beads.size(), 13u);
  const double radius = 1.7 + 3 * std::exp(-std::pow(0.5 / 2.1, 2));
  EXPECT_NEAR(beads[0].bounds.width(), 2 * radius, 1e-9);
  EXPECT_NEAR(beads[12].bounds.width(), 2 * radius, 1e-9);
  EXPECT_EQ(radial(beads[0]).stops()[0].second, radial(beads[12]).stops()[0].second);
  EXPECT_LT(beads[6].bounds.width(), beads[0].bounds.width());

  skin("pA");
  m.phase = 9.5 / 1.7;
  const auto& ticks = male(_draw_pulsedial);
  const double laenge = 7 + 7 * std::exp(-std::pow(0.5 / 1.7, 2));
  EXPECT_NEAR(ticks[0].bounds.height(), laenge, 1e-9);
  EXPECT_NEAR(ticks[9].bounds.height(), laenge, 1e-9);
  EXPECT_LT(ticks[4].bounds.height(), laenge);

  for (const char* id : {"pB", "pC", "pD"}) {
    SCOPED_TRACE(id);
    skin(id);
    const Zeichner z = zeichner_fuer(skins::get_skin(id).mode);
    m.env = 0.0;
    const std::vector<Shape> still = male(z);
    m.env = 1.0;
    erwarte_gleich(male(z), still);
  }
}

TEST_F(Premium, OnlyBeadsAboveRadiusThreeGlow) {
  // The first frame of "inserting" is the rest row itself.
  skin("pC");
  m.state = "inserting";
  m.state_t0 = m.jetzt();
  const auto& log = male(_draw_echobeads);
  ASSERT_EQ(log.size(), 13u + 7u);
  std::vector<double> radien;
  int glows = 0;
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (ist_glow(log[i])) {
      ++glows;
      // a glow lies right under its own bead
      ASSERT_LT(i + 1, log.size());
      EXPECT_NEAR(log[i].bounds.width(), 3.4 * log[i + 1].bounds.width(), 1e-9);
      EXPECT_EQ(radial(log[i]).stops()[0].second.alpha(), 26);
    } else {
      radien.push_back(log[i].bounds.width() / 2);
    }
  }
  EXPECT_EQ(glows, 7);
  ASSERT_EQ(radien.size(), 13u);
  EXPECT_NEAR(radien[0], 1.8, 1e-12);
  EXPECT_NEAR(radien[12], 1.8, 1e-12);
  EXPECT_NEAR(radien[2], 3.0, 1e-12);
  EXPECT_NEAR(radien[10], 3.0, 1e-12);
  EXPECT_NEAR(radien[6], 4.2, 1e-12);
}

TEST_F(Premium, LineLayersInkWidthAndOrder) {
  struct Schicht {
    bool kern;  // core colour, else c1
    int alpha;
    double breite;
  };
  struct Fall {
    const char* id;
    Zeichner z;
    std::vector<Schicht> schichten;
    std::size_t punkte;
  };
  // Signal Fold's outer layer: 255 * 0.3 = 76.5 rounds to the even 76.
  for (const Fall& f : {Fall{"pB", _draw_vaporwave, {{true, 209, 1.4}, {false, 87, 2.3}, {false, 46, 3.4}}, 49},
                        Fall{"pD", _draw_signalfold, {{false, 76, 1.0}, {true, 235, 1.35}, {false, 61, 1.0}}, 41}}) {
    SCOPED_TRACE(f.id);
    skin(f.id);
    m.env = 0.5;
    const auto& log = male(f.z);
    ASSERT_EQ(log.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
      const QColor farbe = f.schichten[k].kern ? QColor("#c8d6ff") : QColor("#819cff");
      EXPECT_EQ(log[k].pen.color(), _al(farbe, f.schichten[k].alpha));
      EXPECT_EQ(log[k].pen.widthF(), f.schichten[k].breite);
      EXPECT_EQ(log[k].pen.capStyle(), Qt::RoundCap);
      EXPECT_EQ(log[k].brush.style(), Qt::NoBrush);
      EXPECT_EQ(punkte(log[k].path).size(), f.punkte);
    }
  }
}

}  // namespace
}  // namespace quorvel::ui::pill
