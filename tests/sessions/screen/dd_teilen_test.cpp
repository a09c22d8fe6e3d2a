#include <gtest/gtest.h>

#include <chrono>

#include "platform/clock.h"
#include "sessions/screen/dd_teilen/dd_teilen.h"

namespace quorvel::dd_teilen {
namespace {

using namespace std::chrono_literals;

struct TorTest : ::testing::Test {
  std::shared_ptr<platform::VirtualClock> uhr = std::make_shared<platform::VirtualClock>();
  Tor tor{uhr};
};

TEST_F(TorTest, NothingRegisteredGivesTrueAtOnceAndBlocksNewGrabs) {
  EXPECT_TRUE(tor.aufnahme_beginnt());
  EXPECT_EQ(uhr->now(), 0us);
  EXPECT_FALSE(tor.vorschau_darf());
  EXPECT_FALSE(tor.vorschau_offen(7));
  tor.aufnahme_endet();
  // 7 was refused, so a new recording does not wait for it.
  EXPECT_TRUE(tor.aufnahme_beginnt(0.5));
  EXPECT_EQ(uhr->now(), 0us);
}

TEST_F(TorTest, AGrabNeverReleasedTimesOutAndKeepsTheCountRaised) {
  ASSERT_TRUE(tor.vorschau_offen(1));
  EXPECT_FALSE(tor.aufnahme_beginnt(0.5));
  EXPECT_EQ(uhr->now(), 500ms);
  EXPECT_FALSE(tor.vorschau_darf());
  tor.vorschau_zu(1);
  EXPECT_FALSE(tor.vorschau_darf());
  tor.aufnahme_endet();
  EXPECT_TRUE(tor.vorschau_darf());
}

TEST_F(TorTest, ReleaseDuringTheWaitEndsItAtOnce) {
  ASSERT_TRUE(tor.vorschau_offen(1));
  uhr->schedule_after(300ms, [this] { tor.vorschau_zu(1); });
  EXPECT_TRUE(tor.aufnahme_beginnt(2.0));
  EXPECT_LT(uhr->now(), 310ms);
}

TEST_F(TorTest, WakeUpsForOtherReasonsDoNotRestartTheDeadline) {
  ASSERT_TRUE(tor.vorschau_offen(1));
  ASSERT_TRUE(tor.vorschau_offen(2));
  uhr->schedule_after(300ms, [this] { tor.vorschau_zu(1); });
  uhr->schedule_after(600ms, [this] { tor.vorschau_zu(99); });
  EXPECT_FALSE(tor.aufnahme_beginnt(1.0));
  EXPECT_EQ(uhr->now(), 1000ms);
}

TEST_F(TorTest, TrueRightAfterTheLastOfTwoGrabsIsReleased) {
  ASSERT_TRUE(tor.vorschau_offen(1));
  ASSERT_TRUE(tor.vorschau_offen(2));
  uhr->schedule_after(200ms, [this] { tor.vorschau_zu(1); });
  uhr->schedule_after(400ms, [this] { tor.vorschau_zu(2); });
  EXPECT_TRUE(tor.aufnahme_beginnt(2.0));
  EXPECT_GE(uhr->now(), 400ms);
  EXPECT_LT(uhr->now(), 410ms);
}

TEST_F(TorTest, CountsRecordingsAndNeverGoesBelowZero) {
  tor.aufnahme_beginnt(0);
  tor.aufnahme_beginnt(0);
  tor.aufnahme_endet();
  EXPECT_FALSE(tor.vorschau_darf());
  tor.aufnahme_endet();
  EXPECT_TRUE(tor.vorschau_darf());
  tor.aufnahme_endet();
  tor.aufnahme_endet();
  tor.aufnahme_beginnt(0);
  EXPECT_FALSE(tor.vorschau_darf());
  tor.aufnahme_endet();
  EXPECT_TRUE(tor.vorschau_darf());
}

TEST_F(TorTest, RegisteringTwiceLeavesOneEntry) {
  ASSERT_TRUE(tor.vorschau_offen(5));
  ASSERT_TRUE(tor.vorschau_offen(5));
  tor.vorschau_zu(5);
  EXPECT_TRUE(tor.aufnahme_beginnt(0.5));
  EXPECT_EQ(uhr->now(), 0us);
}

TEST_F(TorTest, ZeroOrNegativeWaitDoesNotBlock) {
  ASSERT_TRUE(tor.vorschau_offen(1));
  EXPECT_FALSE(tor.aufnahme_beginnt(0));
  EXPECT_FALSE(tor.aufnahme_beginnt(-1));
  EXPECT_EQ(uhr->now(), 0us);
}

TEST(TorEcht, ReleaseFromAnotherThreadWakesTheRealWait) {
  Tor tor(platform::system_clock());
  ASSERT_TRUE(tor.vorschau_offen(1));
  std::thread loesen([&] {
    while (tor.vorschau_darf()) std::this_thread::yield();
    tor.vorschau_zu(1);
  });
  // Generous deadline: the release, not the time-out, must end the wait.
  EXPECT_TRUE(tor.aufnahme_beginnt(60.0));
  loesen.join();
}

}  // namespace
}  // namespace quorvel::dd_teilen
