#include "app/start/prioritaet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "scoped_env.h"

namespace quorvel::start {
namespace {

using platform::Micros;

// The process's priority class as the system keeps it, with a switch that
// makes it refuse a change; the fall-back runs on the virtual clock.
class Prioritaet : public ::testing::Test {
 protected:
  void SetUp() override {
    prioritaet_zuruecksetzen();
    set_prioritaet_api([this] {
      PrioritaetApi api;
      api.GetCurrentProcess = [] { return PrioritaetApi::HANDLE(-1); };
      api.SetPriorityClass = [this](PrioritaetApi::HANDLE, std::uint32_t k) {
        std::lock_guard l(m);
        ++setzungen;
        if (verweigert) return 0;
        klasse = k;
        cv.notify_all();
        return 1;
      };
      api.GetPriorityClass = [this](PrioritaetApi::HANDLE) {
        std::lock_guard l(m);
        return klasse;
      };
      return api;
    });
    set_frist_planer([this](double s, std::function<void()> aktion) {
      fristen.push_back(s);
      uhr.schedule_after(std::chrono::duration_cast<Micros>(std::chrono::duration<double>(s)), std::move(aktion));
    });
  }
  void TearDown() override { prioritaet_zuruecksetzen(); }

  std::uint32_t jetzt() {
    std::lock_guard l(m);
    return klasse;
  }
  void weiter(double s) { uhr.advance(std::chrono::duration_cast<Micros>(std::chrono::duration<double>(s))); }

  std::mutex m;
  std::condition_variable cv;
  std::uint32_t klasse = PRIO_NORMAL;
  bool verweigert = false;
  int setzungen = 0;
  std::vector<double> fristen;
  platform::VirtualClock uhr;
};

TEST(StartVorrang, OnlyTheProgramItselfUnlessSwitchedOff) {
  using Umgebung = std::map<std::string, std::string>;
  const std::tuple<std::string, Umgebung, bool> faelle[] = {
      {HAUPTPROGRAMM, {}, true},
      {HAUPTPROGRAMM, {{"QUORVEL_PRIORITAET", ""}}, true},
      {HAUPTPROGRAMM, {{"QUORVEL_PRIORITAET", "hoch"}}, true},
      {HAUPTPROGRAMM, {{"QUORVEL_PRIORITAET", "normal"}}, false},
      {HAUPTPROGRAMM, {{"QUORVEL_PRIORITAET", " NoRmAl\t"}}, false},
      {"--lautstaerke-waechter", {}, false},
      {"", {}, false},
  };
  for (const auto& [name, umgebung, gewuenscht] : faelle) {
    EXPECT_EQ(_start_vorrang_gewuenscht(name, umgebung), gewuenscht) << name;
  }
  testing::ScopedEnv aus("QUORVEL_PRIORITAET", " Normal ");
  EXPECT_FALSE(_start_vorrang_gewuenscht(HAUPTPROGRAMM));
  EXPECT_TRUE(_start_vorrang_gewuenscht(HAUPTPROGRAMM, Umgebung{})) << "a map given replaces the environment";
}

TEST_F(Prioritaet, NoRaiseMeansNoTimerAndNoReturn) {
  {
    testing::ScopedEnv aus("QUORVEL_PRIORITAET", " Normal ");
    EXPECT_FALSE(prioritaet_anheben());
  }
  EXPECT_FALSE(prioritaet_anheben(std::string("--lautstaerke-waechter")));
  verweigert = true;
  EXPECT_FALSE(prioritaet_anheben());
  verweigert = false;
  EXPECT_TRUE(fristen.empty());
  EXPECT_FALSE(prioritaet_nach_start());
  EXPECT_EQ(jetzt(), PRIO_NORMAL);
  EXPECT_EQ(setzungen, 1) << "only the refused raise reached the system";
}

TEST_F(Prioritaet, WindowFirstThenTheFallbackDoesNothing) {
  ASSERT_TRUE(prioritaet_anheben());
  EXPECT_EQ(jetzt(), PRIO_UEBER_NORMAL);
  EXPECT_EQ(fristen, std::vector<double>{60.0});
  weiter(3.0);
  EXPECT_TRUE(prioritaet_nach_start());
  EXPECT_EQ(jetzt(), PRIO_NORMAL);
  klasse = PRIO_UEBER_NORMAL;  // even if something raised it again later
  weiter(60.0);
  EXPECT_EQ(jetzt(), PRIO_UEBER_NORMAL) << "the fall-back acts only when no call did";
  EXPECT_FALSE(prioritaet_nach_start());
  EXPECT_FALSE(prioritaet_nach_start());
}

TEST_F(Prioritaet, WithoutAWindowTheFallbackLowersAfterItsTime) {
  ASSERT_TRUE(prioritaet_anheben());
  weiter(59.9);
  EXPECT_EQ(jetzt(), PRIO_UEBER_NORMAL);
  weiter(0.1);
  EXPECT_EQ(jetzt(), PRIO_NORMAL);
  EXPECT_FALSE(prioritaet_nach_start());
}

TEST_F(Prioritaet, APriorityTheUserChoseStays) {
  ASSERT_TRUE(prioritaet_anheben());
  const std::uint32_t HOCH = 0x80;
  klasse = HOCH;
  EXPECT_FALSE(prioritaet_nach_start());
  EXPECT_EQ(jetzt(), HOCH);
  weiter(60.0);
  EXPECT_EQ(jetzt(), HOCH);
}

TEST_F(Prioritaet, OfManySimultaneousReturnsExactlyOneActs) {
  ASSERT_TRUE(prioritaet_anheben());
  std::atomic<int> gesenkt{0};
  std::vector<std::jthread> faeden;
  for (int i = 0; i < 8; ++i) faeden.emplace_back([&] { gesenkt += prioritaet_nach_start() ? 1 : 0; });
  faeden.clear();
  EXPECT_EQ(gesenkt.load(), 1);
  EXPECT_EQ(jetzt(), PRIO_NORMAL);
}

TEST_F(Prioritaet, TheOwnThreadFiresAtOnceForANegativeTime) {
  set_frist_planer({});
  ASSERT_TRUE(prioritaet_anheben(std::nullopt, -5.0));
  std::unique_lock l(m);
  EXPECT_TRUE(cv.wait_for(l, std::chrono::seconds(60), [&] { return klasse == PRIO_NORMAL; }));
}

TEST_F(Prioritaet, EndingTheThreadLeavesThePriorityAlone) {
  set_frist_planer({});
  ASSERT_TRUE(prioritaet_anheben(std::nullopt, 3600.0));
  prioritaet_frist_beenden();
  EXPECT_EQ(jetzt(), PRIO_UEBER_NORMAL);
  EXPECT_TRUE(prioritaet_nach_start());
}

}  // namespace
}  // namespace quorvel::start
