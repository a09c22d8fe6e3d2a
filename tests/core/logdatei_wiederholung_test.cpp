#include "core/logdatei.h"

#include "data_folders.h"
#include "log_test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace quorvel::logdatei {
namespace {

using testing::read_file;
namespace fs = std::filesystem;

class Wiederholung : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    fs::create_directories(work());
    log = work() / "quorvel.log";
    start = testing::fixed_time();
    set_clocks([this] { return jetzt; }, [this] { return start + std::chrono::seconds(static_cast<int>(jetzt)); });
    vergessen();
  }
  void TearDown() override {
    vergessen();
    set_clocks(nullptr, nullptr);
    DataFolderTest::TearDown();
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::string text = read_file(log);
    for (std::size_t a = 0, e; a < text.size(); a = e + 1) {
      e = text.find('\n', a);
      out.push_back(text.substr(a, e - a));
    }
    return out;
  }
  fs::path log;
  std::chrono::system_clock::time_point start;
  double jetzt = 0;
};

TEST_F(Wiederholung, RepeatsAreCountedAtPowersOfTen) {
  EXPECT_TRUE(warnung(log, "[W-190] qt: Image load failed", "stack"));
  for (int i = 0; i < 9; ++i) EXPECT_FALSE(warnung(log, "[W-190] qt: Image load failed", "other stack"));
  EXPECT_EQ(lines(), (std::vector<std::string>{"[W-190] qt: Image load failed", "stack"}));
  jetzt = 10;
  EXPECT_FALSE(warnung(log, "[W-190] qt: Image load failed"));
  EXPECT_EQ(lines().back(), "[W-190] qt: wiederholt 10x seit 2026-10-01 14:03:59 (Stand 14:04:09): Image load failed");
  for (int i = 0; i < 990; ++i) warnung(log, "[W-190] qt: Image load failed");
  EXPECT_EQ(lines().size(), 5u);
  EXPECT_NE(lines()[3].find("wiederholt 100x"), std::string::npos);
  EXPECT_NE(lines().back().find("wiederholt 1000x"), std::string::npos);
}

TEST_F(Wiederholung, AMinuteAfterTheLastCountLineAnotherOneIsDue) {
  warnung(log, "a");
  warnung(log, "a");
  warnung(log, "a");
  jetzt = 59.9;
  warnung(log, "a");
  EXPECT_EQ(lines().size(), 1u);
  jetzt = 60;
  warnung(log, "a");
  EXPECT_EQ(lines().back(), "[----] protokoll: wiederholt 4x seit 2026-10-01 14:03:59 (Stand 14:04:59): a");
}

TEST_F(Wiederholung, TheSweepWritesPendingCountsOfOtherMessages) {
  warnung(log, "a");
  warnung(log, "a");
  jetzt = 61;
  EXPECT_TRUE(warnung(log, "b"));
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "a", "b", "[----] protokoll: wiederholt 1x seit 2026-10-01 14:03:59 (Stand 14:05:00): a"}));
}

TEST_F(Wiederholung, AfterTheWindowAMessageIsNewAgain) {
  warnung(log, "a");
  warnung(log, "a");
  jetzt = 600;
  EXPECT_FALSE(warnung(log, "a"));  // exactly 600 s after: still a repeat, and its count is due
  jetzt = 630;
  warnung(log, "a");
  jetzt = 1230.5;
  EXPECT_TRUE(warnung(log, "a"));  // back after the window: its pending count comes first
  auto l = lines();
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(l[1], "[----] protokoll: wiederholt 2x seit 2026-10-01 14:03:59 (Stand 14:13:59): a");
  EXPECT_EQ(l[2], "[----] protokoll: wiederholt 3x seit 2026-10-01 14:03:59 (Stand 14:24:29): a");
  EXPECT_EQ(l[3], "a");
  jetzt = 1231;
  warnung(log, "a");
  abschliessen();
  EXPECT_NE(lines().back().find("wiederholt 1x seit 2026-10-01 14:24:29"), std::string::npos);
}

TEST_F(Wiederholung, The33rdMessagePushesOutTheLeastRecentlySeen) {
  warnung(log, "m0");
  warnung(log, "m0");
  for (int i = 1; i < 32; ++i) warnung(log, "m" + std::to_string(i));
  EXPECT_TRUE(ist_wiederholung(log, "m0"));
  warnung(log, "m0");  // seen again: now m1 is the oldest
  EXPECT_TRUE(warnung(log, "m32"));
  EXPECT_FALSE(ist_wiederholung(log, "m1"));
  EXPECT_TRUE(ist_wiederholung(log, "m0"));
  warnung(log, "m2");
  EXPECT_TRUE(warnung(log, "m33"));  // pushes out m3, which has nothing pending
  EXPECT_EQ(lines().back(), "m33");
  EXPECT_TRUE(warnung(log, "m34"));  // m4 is out; m0's count waits
  EXPECT_EQ(lines().back(), "m34");
}

TEST_F(Wiederholung, APushedOutEntryWritesItsPendingCountBeforeTheNewBlock) {
  warnung(log, "old");
  warnung(log, "old");
  for (int i = 1; i < 32; ++i) warnung(log, "m" + std::to_string(i));
  warnung(log, "new");
  auto l = lines();
  EXPECT_EQ(l[l.size() - 2], "[----] protokoll: wiederholt 1x seit 2026-10-01 14:03:59 (Stand 14:03:59): old");
  EXPECT_EQ(l.back(), "new");
}

TEST_F(Wiederholung, StrictCallsWriteEveryTimeAndLeaveTheTablesAlone) {
  warnung(log, "s");
  EXPECT_TRUE(warnung(log, "s", "", false));
  EXPECT_TRUE(warnung(log, "t", "x", false));
  EXPECT_FALSE(ist_wiederholung(log, "t"));
  EXPECT_TRUE(warnung(log, "t"));
  EXPECT_EQ(lines(), (std::vector<std::string>{"s", "s", "t", "x", "t"}));
}

TEST_F(Wiederholung, EachFileHasItsOwnTable) {
  fs::path zweiter = work() / "zweiter.log";
  EXPECT_TRUE(warnung(log, "a"));
  EXPECT_TRUE(warnung(zweiter, "a"));
  warnung(log, "a");
  jetzt = 61;
  warnung(zweiter, "b");
  EXPECT_EQ(read_file(zweiter), "a\nb\n");
  EXPECT_EQ(lines(), (std::vector<std::string>{"a"}));
  abschliessen();
  EXPECT_EQ(lines().size(), 2u);
}

TEST_F(Wiederholung, CountLinesKeepTheHeadAndShowTheFirstLineCut) {
  std::string lang = "[W-101] faden: " + std::string(200, 'x') + "\nsecond line";
  warnung(log, lang);
  warnung(log, lang);
  struct Fall {
    std::string zeile, kopf;
  };
  for (const Fall& f : {Fall{"[W-101] faden: kurz", "[W-101] faden: "},
                        Fall{"[W-101] faden:kein blank", "[----] protokoll: "},
                        Fall{"[" + std::string(25, 'c') + "] x: y", "[----] protokoll: "}}) {
    warnung(log, f.zeile);
    warnung(log, f.zeile);
  }
  abschliessen();
  auto l = lines();
  ASSERT_EQ(l.size(), 9u);
  EXPECT_EQ(l[5], "[W-101] faden: wiederholt 1x seit 2026-10-01 14:03:59 (Stand 14:03:59): " + std::string(160, 'x'));
  EXPECT_EQ(l[6], "[W-101] faden: wiederholt 1x seit 2026-10-01 14:03:59 (Stand 14:03:59): kurz");
  EXPECT_EQ(l[7].substr(0, 29), "[----] protokoll: wiederholt ");
  EXPECT_NE(l[7].find("): [W-101] faden:kein blank"), std::string::npos);
  EXPECT_EQ(l[8].substr(0, 18), "[----] protokoll: ");
}

TEST_F(Wiederholung, FinishingTwiceWritesOnceAndForgettingStartsOver) {
  abschliessen();
  EXPECT_FALSE(fs::exists(log));
  warnung(log, "a");
  warnung(log, "a");
  abschliessen();
  abschliessen();
  EXPECT_EQ(lines().size(), 2u);
  EXPECT_FALSE(ist_wiederholung(work() / "other.log", "a"));
  vergessen();
  EXPECT_FALSE(ist_wiederholung(log, "a"));
  EXPECT_TRUE(warnung(log, "a"));
}

TEST_F(Wiederholung, PendingCountsReachTheLogAtNormalExit) {
  // The child ends through std::exit, after the write lock's own state and
  // the other statics are gone; the count must still be written.
  EXPECT_EXIT(
      {
        warnung(log, "[W-190] qt: x");
        warnung(log, "[W-190] qt: x");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "[W-190] qt: x", "[W-190] qt: wiederholt 1x seit 2026-10-01 14:03:59 (Stand 14:03:59): x"}));
}

}  // namespace
}  // namespace quorvel::logdatei
