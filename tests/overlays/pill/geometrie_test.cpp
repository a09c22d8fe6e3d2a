#include "overlays/pill/geometrie.h"

#include <gtest/gtest.h>

#include "overlays/pill/konstanten.h"

namespace quorvel::ui::pill::geometrie {
namespace {

TEST(PillGeometrie, FloorDivisionGoesTowardNegativeInfinity) {
  EXPECT_EQ(floor_div(-225, 2), -113);
  EXPECT_EQ(floor_div(-223, 2), -112);
  EXPECT_EQ(floor_div(1696, 2), 848);
  EXPECT_EQ(floor_div(-4, 2), -2);
}

struct Hoehe {
  double platz;
  double unterrand;
  int zusatz;
};

class Zusatzhoehe : public ::testing::TestWithParam<Hoehe> {};

TEST_P(Zusatzhoehe, IsTheMissingRoomRoundedUpAndNeverNegative) {
  EXPECT_EQ(zusatzhoehe(GetParam().platz, GetParam().unterrand), GetParam().zusatz);
}

INSTANTIATE_TEST_SUITE_P(Faelle, Zusatzhoehe,
                         ::testing::Values(Hoehe{fortschritt_platz(), 16.0, 5}, Hoehe{fortschritt_platz(), 4.0, 17},
                                           Hoehe{20.2, 16.0, 5}, Hoehe{16.0, 16.0, 0}, Hoehe{10.0, 16.0, 0}));

TEST(PillGeometrie, TheDefaultPlaceCentresAlsoAWindowWiderThanTheWorkArea) {
  EXPECT_EQ(standard_platz(QRect(0, 0, 1000, 800), QSize(1225, 85), 11), QPoint(-113, 704));
  EXPECT_EQ(standard_platz(QRect(200, 30, 1000, 800), QSize(190, 61), 23), QPoint(605, 746));
}

// A window of `groesse` placed at the pill.
struct Platz {
  const char* fall;
  QRect pill;
  QSize groesse;
  std::optional<QRect> flaeche;
  QPoint erwartet;
};

class AktionPlatz : public ::testing::TestWithParam<Platz> {};

TEST_P(AktionPlatz, StandsAboveThePillInsideTheWorkArea) {
  const Platz& k = GetParam();
  EXPECT_EQ(aktion_platz(k.pill, k.groesse, k.flaeche), k.erwartet) << k.fall;
}

const QRect BILDSCHIRM(0, 0, 1920, 1040);

INSTANTIATE_TEST_SUITE_P(
    Faelle, AktionPlatz,
    ::testing::Values(
        // 6 px above, centred on the pill.
        Platz{"unten mitte", QRect(848, 944, 224, 85), QSize(210, 44), BILDSCHIRM, QPoint(855, 894)},
        // No room above: under the pill, 5 free rows below its last one.
        Platz{"oben", QRect(600, 10, 224, 85), QSize(210, 44), BILDSCHIRM, QPoint(607, 100)},
        // The left limit wins over the centring.
        Platz{"links", QRect(-50, 500, 224, 85), QSize(300, 44), BILDSCHIRM, QPoint(4, 450)},
        Platz{"rechts", QRect(1800, 500, 224, 85), QSize(300, 44), BILDSCHIRM, QPoint(1615, 450)},
        // Narrower pill: half the difference left of it, toward -infinity.
        Platz{"schmal", QRect(500, 500, 86, 103), QSize(211, 44), BILDSCHIRM, QPoint(437, 450)},
        Platz{"versetzt", QRect(-1000, 30, 224, 85), QSize(210, 44), QRect(-1280, 20, 1280, 984),
              QPoint(-993, 120)},
        Platz{"zu klein", QRect(0, 0, 224, 85), QSize(210, 44), QRect(0, 0, 100, 30), QPoint(4, 4)},
        Platz{"ohne bildschirm", QRect(-50, 2, 224, 85), QSize(300, 44), std::nullopt, QPoint(-88, -48)}));

class KartenPlatz : public ::testing::TestWithParam<Platz> {};

TEST_P(KartenPlatz, GrowsUpwardFromThePillInsideTheWorkArea) {
  const Platz& k = GetParam();
  EXPECT_EQ(karten_platz(k.pill, k.groesse, k.flaeche), k.erwartet) << k.fall;
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, KartenPlatz,
    ::testing::Values(
        // The pill's centre column 959 and its last row 1028 stay.
        Platz{"unten mitte", QRect(848, 944, 224, 85), QSize(220, 52), BILDSCHIRM, QPoint(849, 977)},
        Platz{"ungerade breite", QRect(848, 944, 224, 85), QSize(221, 53), BILDSCHIRM, QPoint(849, 976)},
        Platz{"rechter rand", QRect(1696, 944, 224, 85), QSize(220, 52), BILDSCHIRM, QPoint(1695, 977)},
        Platz{"unterer rand", QRect(848, 1000, 224, 85), QSize(220, 52), BILDSCHIRM, QPoint(849, 983)},
        // Larger than the area: the left and top limits win.
        Platz{"zu gross", QRect(0, 0, 224, 85), QSize(520, 200), QRect(0, 0, 400, 150), QPoint(4, 4)},
        Platz{"ohne hoehe", QRect(100, 500, 224, 0), QSize(220, 52), BILDSCHIRM, QPoint(101, 449)},
        Platz{"ohne bildschirm", QRect(-50, -20, 224, 40), QSize(520, 74), std::nullopt, QPoint(-199, -54)}));

}  // namespace
}  // namespace quorvel::ui::pill::geometrie
