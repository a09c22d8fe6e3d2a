#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "core/qt/zeitgeber.h"
#include "platform/clock.h"

namespace quorvel::zeitgeber {
namespace {

using namespace std::chrono_literals;

struct Zeitgeber_ : ::testing::Test {
  std::shared_ptr<platform::VirtualClock> uhr = std::make_shared<platform::VirtualClock>();
  std::unique_ptr<Zeitgeber> werk = uhr_zeitgeber(uhr);
  int n = 0;
};

TEST_F(Zeitgeber_, ASingleShotFiresOncePerStartAndARestartBeginsAnew) {
  auto u = werk->takt(40, false, [this] { ++n; });
  EXPECT_FALSE(u->aktiv());
  u->start();
  uhr->advance(30ms);
  u->start();  // a burst ends in one firing, 40 ms after the last start
  uhr->advance(30ms);
  EXPECT_EQ(n, 0);
  uhr->advance(10ms);
  EXPECT_EQ(n, 1);
  EXPECT_FALSE(u->aktiv());
  uhr->advance(1s);
  EXPECT_EQ(n, 1);
}

TEST_F(Zeitgeber_, ARepeatingTimerFiresEachIntervalUntilStoppedOrGone) {
  auto u = werk->takt(250, true, [this] { ++n; });
  u->start();
  uhr->advance(1000ms);
  EXPECT_EQ(n, 4);
  u->intervall_setzen(2000);
  uhr->advance(1999ms);
  EXPECT_EQ(n, 4);
  uhr->advance(1ms);
  EXPECT_EQ(n, 5);
  u->stop();
  uhr->advance(10s);
  EXPECT_EQ(n, 5);
  u->start();
  u.reset();
  uhr->advance(10s);
  EXPECT_EQ(n, 5);
}

TEST_F(Zeitgeber_, ALaterCallRunsOnceAndNotAfterTheFactoryWent) {
  werk->spaeter(4000, [this] { ++n; });
  uhr->advance(3999ms);
  EXPECT_EQ(n, 0);
  uhr->advance(1ms);
  EXPECT_EQ(n, 1);
  werk->spaeter(10, [this] { ++n; });
  werk.reset();
  uhr->advance(1s);
  EXPECT_EQ(n, 1);
}

}  // namespace
}  // namespace quorvel::zeitgeber
