#include "sessions/screen/bild_aufnahme/uhr.h"

#include <gtest/gtest.h>

namespace quorvel::bild_aufnahme {
namespace {

TEST(BildUhr, PausesCutOutOfPictureTime) {
  BildUhr u(1000);
  EXPECT_EQ(u.zeit(5'001'000), 5'000'000);
  EXPECT_EQ(u.zeit(999), 0);
  u.pause(5000);
  u.pause(7000);  // the first moment stays
  EXPECT_TRUE(u.pausiert());
  EXPECT_EQ(u.zeit(9000), 4000);
  EXPECT_EQ(u.zeit(5000), 4000);
  EXPECT_EQ(u.zeit(3000), 2000);
  u.weiter(8000);
  EXPECT_FALSE(u.pausiert());
  EXPECT_EQ(u.zeit(8000), 4000);  // 3 000 of pause, not 1 000
  u.weiter(9000, 2000);           // running: nothing
  EXPECT_EQ(u.zeit(9000), 5000);
}

TEST(BildUhr, AResumeEarlierThanThePauseAddsNothing) {
  BildUhr u(0);
  u.pause(5000);
  u.weiter(4000);
  EXPECT_EQ(u.zeit(6000), 6000);
}

TEST(BildUhr, AResumeCanSetPictureTimeToTheSoundsLength) {
  struct Fall {
    std::int64_t bildzeit, bei_8000, bei_9000;
  };
  for (const auto& f : {Fall{4500, 4500, 5500}, Fall{10000, 10000, 11000}, Fall{0, 0, 1000}}) {
    BildUhr u(1000);
    u.pause(5000);
    u.weiter(8000, f.bildzeit);
    EXPECT_EQ(u.zeit(8000), f.bei_8000) << f.bildzeit;
    EXPECT_EQ(u.zeit(9000), f.bei_9000) << f.bildzeit;
  }
}

TEST(Takt, SlotLengthsDropTheRemainder) {
  const std::pair<int, std::int64_t> faelle[] = {{1, 10'000'000}, {15, 666'666}, {24, 416'666}, {30, 333'333},
                                                 {60, 166'666},   {0, 10'000'000}, {-5, 10'000'000}};
  for (const auto& [rate, schritt] : faelle) EXPECT_EQ(Takt(rate).schritt, schritt) << rate;
}

TEST(Takt, SlotsAreDueOnceAndSkippedOnesCounted) {
  Takt t(15);
  using P = std::pair<bool, std::int64_t>;
  EXPECT_EQ(t.pruefe(0), P(true, 0));
  EXPECT_EQ(t.pruefe(500'000), P(false, 0));
  EXPECT_EQ(t.pruefe(666'666), P(true, 0));
  EXPECT_EQ(t.pruefe(4'666'662), P(true, 5));
  EXPECT_EQ(t.pruefe(100), P(false, 0));  // the grid never moves back
  EXPECT_EQ(t.pruefe(5'333'328), P(true, 0));
  Takt spaet(15);
  EXPECT_EQ(spaet.pruefe(40 * 666'666), P(true, 0));
  Takt gesetzt(15);
  gesetzt.setze(2'000'000);
  EXPECT_EQ(gesetzt.pruefe(2'100'000), P(false, 0));
  EXPECT_EQ(gesetzt.pruefe(2'666'664), P(true, 0));
  gesetzt.setze(2'000'000);
  EXPECT_EQ(gesetzt.pruefe(6 * 666'666), P(true, 2));
}

TEST(Takt, RestReachesTheNextSlotAlsoBelowZero) {
  const Takt t(15);
  EXPECT_EQ(t.rest(0), 666'666);
  EXPECT_EQ(t.rest(666'666), 666'666);
  EXPECT_EQ(t.rest(666'665), 1);
  EXPECT_EQ(t.rest(-1), 1);
}

}  // namespace
}  // namespace quorvel::bild_aufnahme
