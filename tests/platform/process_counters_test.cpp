#include "platform/process_counters.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/process.h"
#include "platform/process_times.h"

namespace quorvel::platform {
namespace {

TEST(ProcCounters, AHandleOutlivesNoProcess) {
  auto k = platform::process_counters();
  EXPECT_EQ(k->OpenProcess(0x1010, false, 0), 0u);
  EXPECT_EQ(k->OpenProcess(0x1010, false, -1), 0u);
  platform::MEMORYSTATUSEX zu_kurz;
  EXPECT_FALSE(k->GlobalMemoryStatusEx(&zu_kurz)) << "dwLength not set";
  const auto h = k->OpenProcess(0x1010, false, platform::current_process_id());
  ASSERT_NE(h, 0u);
  platform::PROCESS_MEMORY_COUNTERS z;
  EXPECT_TRUE(k->GetProcessMemoryInfo(h, &z, sizeof z));
  EXPECT_GE(z.PeakWorkingSetSize, z.WorkingSetSize);
  EXPECT_TRUE(k->CloseHandle(h));
  EXPECT_FALSE(k->CloseHandle(h));
  EXPECT_FALSE(k->GetProcessTimes(h, nullptr, nullptr, nullptr, nullptr));
}

TEST(ProcCounters, TimesOfAnEndedChildAreRefusedThroughItsHandle) {
  auto k = process_counters();
  const pid_t kind = ::fork();
  ASSERT_GE(kind, 0);
  if (kind == 0) {
    ::pause();
    ::_exit(0);
  }
  const auto h = k->OpenProcess(0x1010, false, kind);
  ASSERT_NE(h, 0u);
  FILETIME erstellt, ende, kern, nutzer;
  EXPECT_TRUE(k->GetProcessTimes(h, &erstellt, &ende, &kern, &nutzer));
  EXPECT_GT(filetime_count(erstellt), FILETIME_UNIX_SEKUNDEN * 10000000ULL);
  ::kill(kind, SIGKILL);
  ::waitpid(kind, nullptr, 0);
  EXPECT_FALSE(k->GetProcessTimes(h, &erstellt, &ende, &kern, &nutzer));
  PROCESS_MEMORY_COUNTERS z;
  EXPECT_FALSE(k->GetProcessMemoryInfo(h, &z, sizeof z));
  EXPECT_TRUE(k->CloseHandle(h));
}

TEST(ProcCounters, SystemTimesIncludeIdleAndGrow) {
  auto k = process_counters();
  FILETIME leer1, kern1, nutzer1, leer2, kern2, nutzer2;
  ASSERT_TRUE(k->GetSystemTimes(&leer1, &kern1, &nutzer1));
  EXPECT_LE(filetime_count(leer1), filetime_count(kern1));
  ASSERT_TRUE(k->GetSystemTimes(&leer2, &kern2, &nutzer2));
  EXPECT_GE(filetime_count(kern2) + filetime_count(nutzer2), filetime_count(kern1) + filetime_count(nutzer1));
  EXPECT_GE(k->logical_processors(), 1);
}

}  // namespace
}  // namespace quorvel::platform
