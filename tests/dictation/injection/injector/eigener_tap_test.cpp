#include "dictation/injection/injector/eigener_tap.h"

#include <gtest/gtest.h>

#include "sim_desktop.h"

namespace quorvel::injector {
namespace {

using std::chrono::milliseconds;

class EigenerTapTest : public testing::SimDesktopTest {
 protected:
  TapMarker marker;
};

TEST_F(EigenerTapTest, IdleMarkerCostsNothing) {
  EXPECT_FALSE(marker.laeuft());
  marker.warte();
  EXPECT_EQ(desk.clock().now().count(), 0);
  for (int i = 0; i < 3; ++i) marker.endet();
  EXPECT_FALSE(marker.laeuft());
  marker.beginnt();
  marker.endet();
  EXPECT_FALSE(marker.laeuft());
}

TEST_F(EigenerTapTest, NestedTapsEndWithTheLastSignOff) {
  marker.beginnt();
  marker.beginnt();
  marker.endet();
  EXPECT_TRUE(marker.laeuft());
  marker.endet();
  EXPECT_FALSE(marker.laeuft());
}

TEST_F(EigenerTapTest, WaitEndsWithTheTapOrAfterTheLimit) {
  marker.beginnt();
  desk.clock().schedule_after(milliseconds(100), [&] { marker.endet(); });
  marker.warte();
  EXPECT_EQ(desk.clock().now(), milliseconds(100));

  marker.beginnt();  // never signed off
  for (int i = 1; i <= 2; ++i) {
    marker.warte();
    EXPECT_EQ(desk.clock().now(), milliseconds(100 + 300 * i));
  }
  EXPECT_TRUE(marker.laeuft());
}

TEST(EigenerTap, ProcessMarkerBehindTheFreeFunctions) {
  eigener_tap_beginnt();
  EXPECT_TRUE(eigener_tap_laeuft());
  eigener_tap_endet();
  EXPECT_FALSE(eigener_tap_laeuft());
  warte_eigenen_tap();
}

}  // namespace
}  // namespace quorvel::injector
