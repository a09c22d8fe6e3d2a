#include "overlays/zielrahmen/takt.h"

#include <gtest/gtest.h>

#include <thread>

#include "overlays/zielrahmen/zustand.h"
#include "platform/backend.h"
#include "platform/sim/desktop.h"

namespace quorvel::zielrahmen::intern {
namespace {

using platform::Micros;
using platform::sim::Desktop;

class ZielrahmenTakt : public ::testing::Test {
 protected:
  void TearDown() override { modul().dauer_stop_event = false; }
  // Virtual microseconds one wait takes.
  Micros dauer(RahmenTakt& takt, double sekunden) {
    const Micros start = desk->clock().now();
    takt.warten(sekunden);
    return desk->clock().now() - start;
  }

  std::shared_ptr<Desktop> desk = std::make_shared<Desktop>();
  platform::SimulatedDesktopScope scope{desk};
};

TEST_F(ZielrahmenTakt, WaitEndsOnThePreciseTimerOrAtOnce) {
  RahmenTakt takt;
  EXPECT_EQ(dauer(takt, 0.005), Micros{5000});  // the timer, a millisecond before the coarse limit
  EXPECT_EQ(dauer(takt, 0), Micros{0});
  EXPECT_EQ(dauer(takt, -1), Micros{0});
  // Wakes before a wait are kept, several as one.
  takt.wecken();
  takt.wecken();
  EXPECT_EQ(dauer(takt, 0.04), Micros{0});
  EXPECT_EQ(dauer(takt, 0.04), Micros{40000});
  modul().dauer_stop_event = true;
  EXPECT_EQ(dauer(takt, 0.04), Micros{0});
}

TEST_F(ZielrahmenTakt, AnotherThreadCutsAWaitShort) {
  RahmenTakt takt;
  // Far longer than this test could ever spin the virtual clock.
  std::thread frame([&] { takt.warten(4'000'000.0); });
  while (desk->gui()->waiting() == 0) std::this_thread::yield();
  takt.wecken();
  frame.join();
  EXPECT_LT(desk->clock().now(), Micros{4'000'000'000'000});
}

TEST_F(ZielrahmenTakt, ReleaseClosesBothOnceAndLeavesTheCoarseWait) {
  const auto vorher = desk->gui()->waitables();
  RahmenTakt takt;
  EXPECT_EQ(desk->gui()->waitables(), vorher + 2);
  takt.frei();
  takt.frei();
  EXPECT_EQ(desk->gui()->waitables(), vorher);
  takt.wecken();  // nothing to wake
  EXPECT_EQ(dauer(takt, 0.005), Micros{6000});
}

}  // namespace
}  // namespace quorvel::zielrahmen::intern
