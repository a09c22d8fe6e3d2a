#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include <string>

#include "pill_zugang.h"

namespace quorvel::ui::pill {
namespace {

using Zugang = PillTestzugang;
using Vorschaubild = PillTest;

QImage bild(const std::string& id, int tw, int th, const testing::TestUmgebung& u,
            const std::string& bg_mode = "solid", const std::optional<skins::Tripel>& farben = std::nullopt) {
  return Pill::make_thumbnail(id, tw, th, bg_mode, farben, u.umgebung()).toImage();
}

TEST_F(Vorschaubild, NeverRenderedBelowTheDesignAndFittedIntoTheTarget) {
  struct Fall {
    const char* id;
    int tw, th;
    QSize soll;
  };
  for (const Fall& f : {
           Fall{"capsule", 150, 56, {150, 53}},  // 224 x 80 at its own size, then scaled down
           Fall{"pA", 300, 160, {160, 160}},     // 86 x 86 enlarged by 1.860...
           Fall{"pC", 240, 70, {222, 70}},       // 184 x 58 by 1.206...: R(222.07) x R(70.0)
           Fall{"pC", 184, 58, {184, 58}},       // exactly its size
           Fall{"pD", 1000, 1000, {1000, 317}},  // 202 x 64 by 4.95...
       }) {
    SCOPED_TRACE(std::string(f.id) + " " + std::to_string(f.tw) + "x" + std::to_string(f.th));
    EXPECT_EQ(bild(f.id, f.tw, f.th, umgebung).size(), f.soll);
  }
}

TEST_F(Vorschaubild, ATargetWithoutAreaGivesANullPicture) {
  for (QSize ziel : {QSize(0, 56), QSize(150, 0), QSize(-5, -5)}) {
    EXPECT_TRUE(Pill::make_thumbnail("pC", ziel.width(), ziel.height(), "solid", std::nullopt, umgebung.umgebung())
                    .isNull());
  }
}

// The enlarged picture is painted at the larger scale, not blown up from the
// design: the round card of "Pulse Dial" reaches near the top edge, with the
// corners left transparent.
TEST_F(Vorschaubild, AnEnlargedPictureIsPaintedThroughTheScaledPainter) {
  const QImage b = bild("pA", 300, 160, umgebung);
  ASSERT_EQ(b.size(), QSize(160, 160));
  EXPECT_EQ(qAlpha(b.pixel(2, 2)), 0);
  EXPECT_EQ(qAlpha(b.pixel(157, 157)), 0);
  EXPECT_GT(qAlpha(b.pixel(80, 12)), 200);   // inside the card's circle of radius 72.6
  EXPECT_GT(qAlpha(b.pixel(80, 80)), 200);   // the core
}

TEST_F(Vorschaubild, UnknownIdsColoursAndBackgroundModes) {
  // The clock stands still, so the same request gives the same picture.
  EXPECT_EQ(bild("gibt es nicht", 150, 56, umgebung), bild("capsule", 150, 56, umgebung));
  EXPECT_EQ(bild("", 150, 56, umgebung), bild("capsule", 150, 56, umgebung));
  const QImage eigen = bild("pB", 222, 66, umgebung);
  EXPECT_NE(bild("pB", 222, 66, umgebung, "solid", skins::Tripel{"#ff0000", "#00ff00", "#0000ff"}), eigen);
  // Without the card only the drawing itself is left.
  const QImage glas = bild("pB", 222, 66, umgebung, "glass");
  EXPECT_GT(qAlpha(eigen.pixel(10, 33)), 200);
  EXPECT_EQ(qAlpha(glas.pixel(10, 33)), 0);
}

TEST_F(Vorschaubild, TheMomentAndItsWarmUp) {
  Pill pill(umgebung.umgebung());
  pill.set_skin("pB");
  const double jetzt = umgebung.zeit->jetzt();
  Zugang::vorschau_moment(pill);
  EXPECT_EQ(Zugang::state(pill), "listening");
  EXPECT_EQ(Zugang::impulses(pill), (std::vector<double>{jetzt - 0.2, jetzt - 0.7}));
  EXPECT_EQ(Zugang::env(pill), 0.65);
  EXPECT_EQ(Zugang::cap_level(pill), 0.62);

  // One particle of full life that keeps its speed and ignores its gravity,
  // one that dies in the second frame.
  Zugang::partikel(pill, 10.0, 36.0, -72.0, 60.0, 1.0);
  Zugang::partikel(pill, 0.0, 0.0, 0.0, 0.0, 0.06);
  ASSERT_TRUE(Zugang::vorschau_aufwaermen(pill));
  EXPECT_NEAR(Zugang::phase(pill), 3.5, 1e-12);
  EXPECT_EQ(Zugang::dt(pill), 1.0 / 36.0);
  ASSERT_EQ(Zugang::parts(pill).size(), 1u);
  EXPECT_NEAR(Zugang::partikel_x(pill, 0), 20.0, 1e-12);
  EXPECT_NEAR(Zugang::partikel_y(pill, 0), -20.0, 1e-12);
  EXPECT_EQ(Zugang::partikel_vx(pill, 0), 36.0);
  EXPECT_NEAR(Zugang::partikel_l(pill, 0), 1 - 10 * 1.4 / 36, 1e-12);
  // Hidden, with its clock at rest.
  EXPECT_FALSE(pill.isVisible());
  EXPECT_FALSE(Zugang::timer(pill)->isActive());
}

}  // namespace
}  // namespace quorvel::ui::pill
