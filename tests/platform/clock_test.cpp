#include "platform/clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorvel::platform {
namespace {

using std::chrono::milliseconds;

TEST(VirtualClock, TheWallClockMovesWithTheMonotonicOne) {
  VirtualClock clock;
  clock.set_wall_start(1000.0);
  clock.advance(std::chrono::milliseconds(1500));
  EXPECT_DOUBLE_EQ(clock.wall_seconds(), 1001.5);
  const double maschine = SystemClock().wall_seconds();
  EXPECT_GT(maschine, 1.6e9) << "Unix seconds";
  EXPECT_NEAR(VirtualClock().wall_seconds(), maschine, 60.0) << "starts at the machine's wall time";
}

TEST(VirtualClock, FiresScheduledActionsInTimeOrderAsTimePasses) {
  VirtualClock clock;
  std::vector<std::pair<int, Micros>> fired;
  clock.schedule_after(milliseconds(30), [&] { fired.emplace_back(2, clock.now()); });
  clock.schedule_after(milliseconds(10), [&] { fired.emplace_back(1, clock.now()); });
  clock.advance(milliseconds(20));
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0], std::make_pair(1, Micros(milliseconds(10))));
  EXPECT_EQ(clock.now(), milliseconds(20));
  clock.sleep_for(milliseconds(20));
  ASSERT_EQ(fired.size(), 2u);
  EXPECT_EQ(fired[1].second, milliseconds(30));
  EXPECT_EQ(clock.pending(), 0u);
}

TEST(VirtualClock, WaitEndsWhenTheConditionTurnsOrAtTheLimit) {
  VirtualClock clock;
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  clock.schedule_after(milliseconds(120), [&] {
    std::lock_guard guard(mutex);
    done = true;
  });
  std::unique_lock lock(mutex);
  EXPECT_TRUE(clock.wait_for(cv, lock, milliseconds(300), [&] { return done; }));
  EXPECT_EQ(clock.now(), milliseconds(120));
  done = false;
  EXPECT_FALSE(clock.wait_for(cv, lock, milliseconds(300), [&] { return done; }));
  EXPECT_EQ(clock.now(), milliseconds(420));
}

}  // namespace
}  // namespace quorvel::platform
