#include "notes/verbrauch/windows_quelle.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/process.h"
#include "platform/process_counters.h"
#include "platform/sim/process_counters.h"

namespace quorvel::sprachnotizen::verbrauch {
namespace {

using platform::sim::SimProcessCounters;
constexpr std::uint32_t VOLL = 0x1010, BEGRENZT = 0x1000;

TEST(WindowsQuelleZeiten, FiletimeHalvesAndSums) {
  EXPECT_EQ(platform::filetime_count({705032704, 1}) / 10000000.0, 500.0);
  auto sim = std::make_shared<SimProcessCounters>();
  sim->set_process(7, {.kernel_s = 500.0, .user_s = 500.0, .working_set = 300, .pagefile = 400});
  WindowsQuelle q(sim);
  const auto m = q.prozess(7);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->cpu_s, 1000.0);
  EXPECT_EQ(m->ram, 300.0);
  EXPECT_EQ(m->reserviert, 400.0);
  EXPECT_EQ(sim->opens(), (std::vector<std::pair<int, std::uint32_t>>{{7, VOLL}}));
}

TEST(WindowsQuelleGriffe, LimitedOpenKeepsTimesWithoutMemory) {
  auto sim = std::make_shared<SimProcessCounters>();
  sim->set_process(8, {.kernel_s = 1.0, .user_s = 2.0, .working_set = 300, .opens_full = false});
  WindowsQuelle q(sim);
  for (int i = 0; i < 2; ++i) {
    const auto m = q.prozess(8);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->cpu_s, 3.0);
    EXPECT_EQ(m->ram, 0.0);
    EXPECT_EQ(m->reserviert, 0.0);
  }
  EXPECT_EQ(sim->opens(), (std::vector<std::pair<int, std::uint32_t>>{{8, VOLL}, {8, BEGRENZT}}))
      << "opened once, the handle is kept";
}

TEST(WindowsQuelleGriffe, UnopenableAndFailingTimes) {
  auto sim = std::make_shared<SimProcessCounters>();
  WindowsQuelle q(sim);
  EXPECT_FALSE(q.prozess(9));
  EXPECT_FALSE(q.prozess(9));
  EXPECT_EQ(q.offene_griffe(), 0u);
  sim->set_process(9, {.user_s = 1.0});
  EXPECT_TRUE(q.prozess(9));
  EXPECT_EQ(q.offene_griffe(), 1u);

  sim->set_process(9, {.user_s = 1.0, .times_fail = true});
  EXPECT_FALSE(q.prozess(9));
  EXPECT_EQ(q.offene_griffe(), 0u);
  EXPECT_EQ(sim->closes(), 1);
  sim->set_process(9, {.user_s = 2.0});
  const std::size_t vorher = sim->opens().size();
  EXPECT_EQ(q.prozess(9)->cpu_s, 2.0);
  EXPECT_EQ(sim->opens().size(), vorher + 1) << "opened afresh";
}

TEST(WindowsQuelleGriffe, AReusedIdIsNeverMeasuredThroughTheOldHandle) {
  auto sim = std::make_shared<SimProcessCounters>();
  sim->set_process(5, {.user_s = 50.0});
  WindowsQuelle q(sim);
  const auto alt = q.prozess(5);
  sim->end_process(5);
  sim->set_process(5, {.user_s = 1.0});
  EXPECT_FALSE(q.prozess(5));
  const auto neu = q.prozess(5);
  ASSERT_TRUE(neu);
  EXPECT_EQ(neu->cpu_s, 1.0);
  EXPECT_NE(neu->start, alt->start);
}

TEST(WindowsQuelleSystem, TimesMemoryCoresAndClosing) {
  auto sim = std::make_shared<SimProcessCounters>();
  sim->set_logical_processors(0);
  WindowsQuelle q(sim);
  EXPECT_EQ(q.kerne(), 1);
  EXPECT_FALSE(q.pc_zeiten());
  EXPECT_FALSE(q.ram_gesamt());
  sim->set_system_times(SimProcessCounters::SystemTimes{10.0, 12.0, 3.0});
  sim->set_total_physical(1ULL << 34);
  EXPECT_EQ(q.pc_zeiten(), (std::pair{10.0, 15.0})) << "the total includes the idle time";
  EXPECT_EQ(q.ram_gesamt(), std::int64_t{1} << 34);

  sim->set_process(1, {});
  sim->set_process(2, {});
  q.prozess(1);
  q.prozess(2);
  q.nur_noch({2});
  EXPECT_EQ(sim->open_handles(), 1);
  q.schliessen();
  q.schliessen();
  EXPECT_EQ(sim->open_handles(), 0);
  EXPECT_EQ(sim->closes(), 2);
  EXPECT_TRUE(q.prozess(1)) << "usable again after closing";
}

// The real counters of this machine, on our own process and a child.
TEST(WindowsQuelleProc, MeasuresOwnProcessAndRejectsAnEndedOne) {
  WindowsQuelle q;
  EXPECT_GE(*q.kerne(), 1);
  const auto ich = q.prozess(platform::current_process_id());
  ASSERT_TRUE(ich);
  EXPECT_GT(ich->ram, 0.0);
  EXPECT_GT(ich->reserviert, 0.0);
  EXPECT_GT(ich->start, 0u);
  EXPECT_GT(*q.ram_gesamt(), 0);
  const auto pc = q.pc_zeiten();
  ASSERT_TRUE(pc);
  EXPECT_LE(pc->first, pc->second);

  const pid_t kind = ::fork();
  ASSERT_GE(kind, 0);
  if (kind == 0) {
    ::pause();
    ::_exit(0);
  }
  EXPECT_TRUE(q.prozess(kind));
  ::kill(kind, SIGKILL);
  int status = 0;
  ::waitpid(kind, &status, 0);
  EXPECT_FALSE(q.prozess(kind)) << "the kept handle belongs to the ended child";
  EXPECT_FALSE(q.prozess(kind));
}

}  // namespace
}  // namespace quorvel::sprachnotizen::verbrauch
