#include "core/cancel_event.h"

#include <gtest/gtest.h>

#include <thread>

namespace quorvel::core {
namespace {

TEST(CancelEvent, SetOnceStaysSetAndWakesAWaiter) {
  CancelEvent e;
  EXPECT_FALSE(e.is_set());
  EXPECT_FALSE(e.wait_for(std::chrono::milliseconds(0)));
  std::jthread setzer([&e] { e.set(); });
  // Wakes on the set, however long the other thread takes to get there.
  EXPECT_TRUE(e.wait_for(std::chrono::hours(1)));
  e.set();
  EXPECT_TRUE(e.is_set());
}

}  // namespace
}  // namespace quorvel::core
