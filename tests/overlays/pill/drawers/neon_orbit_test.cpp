#include <QRadialGradient>

#include <cmath>

#include "overlays/pill/farbe.h"
#include "overlays/pill/konstanten.h"
#include "zeichnen.h"

namespace quorvel::ui::pill {
namespace {

using testing::radial;
using testing::Shape;
using NeonOrbit = testing::Zeichnen;

TEST_F(NeonOrbit, NeonDotHaloRingAndCoreFollowTheSpring) {
  skin("kD");
  m.dt = 0;
  struct Fall {
    double feder;
    double halo, ring;
  };
  // At rest, settled at full level, and held at its floor after a fast fall.
  for (const Fall& f : {Fall{0.0, 10.4, 10}, Fall{1.0, 44.2, 23}, Fall{-0.5, 6.5, 8.5}}) {
    SCOPED_TRACE(f.feder);
    m.sp1["r"] = Spring{f.feder, 0.0};
    const auto& log = male(_draw_neondot);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_NEAR(log[0].bounds.width(), 2 * f.halo, 1e-9);
    EXPECT_EQ(log[0].bounds.center(), QPointF(36, 36));
    EXPECT_EQ(radial(log[0]).stops()[0].second, _al(QColor("#22d3ee"), 240));
    EXPECT_EQ(log[0].mode, QPainter::CompositionMode_Plus);
    EXPECT_NEAR(log[1].bounds.width(), 2 * f.ring, 1e-9);
    EXPECT_EQ(log[1].pen.color(), _al(QColor("#e879f9"), 220));
    EXPECT_EQ(log[1].mode, QPainter::CompositionMode_Plus);
    EXPECT_EQ(log[2].bounds, QRectF(34, 34, 4, 4));
    EXPECT_EQ(log[2].brush.color(), WHITE);
    EXPECT_EQ(log[2].mode, QPainter::CompositionMode_SourceOver);
  }
}

TEST_F(NeonOrbit, NeonDotRingsUnderTheCoreInTheTintedSecondColour) {
  skin("kD");
  m.state = "done";
  m.impulses = {m.jetzt() - 0.25};
  const auto& log = male(_draw_neondot);
  ASSERT_EQ(log.size(), 4u);
  const double e = 1 - std::pow(0.5, 4);
  EXPECT_NEAR(log[2].bounds.width(), 2 * 23.04 * e, 1e-4);
  EXPECT_NEAR(log[2].bounds.height(), 2 * 25.6 * e, 1e-4);
  EXPECT_EQ(log[2].pen.color().rgb(), _faerbe(m.sicht(), "#e879f9").rgb());
  EXPECT_EQ(log[1].pen.color().rgb(), _faerbe(m.sicht(), "#e879f9").rgb());
  EXPECT_EQ(log[3].brush.color(), WHITE);
}

TEST_F(NeonOrbit, OrbitHaloCoreAndSatelliteAtSilenceAndFullLevel) {
  struct Fall {
    double env;
    int halo_a;
    double kern, kern_verlauf, tempo;
  };
  for (const Fall& f : {Fall{0.0, 90, 7.5768, 12.88056, 2.0}, Fall{1.0, 220, 10.3488, 17.59296, 9.5},
                        Fall{1.7, 220, 10.3488, 17.59296, 9.5}}) {
    SCOPED_TRACE(f.env);
    skin("zE");
    m.env = f.env;
    m.extra.clear();
    for (int schritt = 1; schritt <= 2; ++schritt) {
      const auto& log = male(_draw_orbit);
      ASSERT_EQ(log.size(), 5u);
      EXPECT_NEAR(log[0].bounds.width(), 2 * 48.3, 1e-9);
      EXPECT_EQ(radial(log[0]).stops()[0].second.alpha(), f.halo_a);
      EXPECT_EQ(log[0].mode, QPainter::CompositionMode_Plus);
      EXPECT_NEAR(log[1].bounds.width(), 42, 1e-9);
      EXPECT_EQ(log[1].pen.color(), _al(_mix(QColor("#93c5fd"), WHITE, 0.3), 210));
      EXPECT_EQ(log[1].mode, QPainter::CompositionMode_SourceOver);
      // The satellite starts just clockwise of the rightmost point.
      const double a = schritt * m.dt * f.tempo;
      const QPointF satellit = log[2].bounds.center();
      EXPECT_NEAR(satellit.x(), 39 + 21 * std::cos(a), 1e-9);
      EXPECT_NEAR(satellit.y(), 39 + 21 * std::sin(a), 1e-9);
      EXPECT_NEAR(log[4].bounds.width(), 2 * f.kern, 1e-9);
      EXPECT_NEAR(radial(log[4]).radius(), f.kern_verlauf, 1e-9);
      EXPECT_EQ(radial(log[4]).stops()[0].second, WHITE);
    }
  }
  // On a tiny card the core's gradient keeps a radius of 1.
  m.env = 0;
  EXPECT_EQ(radial(male(_draw_orbit, QRectF(4, 4, 3, 3)).at(4)).radius(), 1.0);
}

}  // namespace
}  // namespace quorvel::ui::pill
