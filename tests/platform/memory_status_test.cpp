#include "platform/memory_status.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "test_files.h"
#include "data_folders.h"

namespace quorvel::platform {
namespace {

TEST(MemoryStatusTest, TheKernelsFiguresAreRead) {
  std::uint64_t total = total_physical_memory();
  EXPECT_GT(total, 0u);
  EXPECT_LE(available_physical_memory(), total);
}

TEST(MemoryStatusTest, AFigureTheTableLacksOrMisspellsIsAnError) {
  auto tafel = testing::fresh_directory("mem") / "meminfo";
  testing::write_file(tafel, "MemTotalX: 5 kB\nMemTotal:   2048 kB\nMemAvailable: 12 MB\n");
  set_memory_table(tafel);
  EXPECT_EQ(total_physical_memory(), 2048u * 1024);
  EXPECT_THROW(available_physical_memory(), std::runtime_error);
  set_memory_table(tafel.parent_path() / "fehlt");
  EXPECT_THROW(total_physical_memory(), std::runtime_error);
  set_memory_table({});
}

}  // namespace
}  // namespace quorvel::platform

namespace quorvel::platform {
namespace {

TEST(MemoryStatusTest, CommitHeadroomIsTheKernelsAccountOnlyUnderStrictOvercommit) {
  auto ordner = testing::fresh_directory("commit");
  testing::write_file(ordner / "meminfo",
                      "MemAvailable: 1000 kB\nSwapFree: 500 kB\nCommitLimit: 3000 kB\nCommitted_AS: 2000 kB\n");
  set_memory_table(ordner / "meminfo");
  struct Fall {
    const char* modus;
    std::uint64_t kib;
  };
  for (const Fall& fall : {Fall{"0\n", 1500}, Fall{"1\n", 1500}, Fall{"2\n", 1000}}) {
    testing::write_file(ordner / "overcommit", fall.modus);
    set_overcommit_file(ordner / "overcommit");
    EXPECT_EQ(available_commit(), fall.kib * 1024) << fall.modus;
  }
  testing::write_file(ordner / "meminfo", "CommitLimit: 1000 kB\nCommitted_AS: 2000 kB\n");
  EXPECT_EQ(available_commit(), 0u) << "over the limit leaves nothing";
  set_overcommit_file({});
  set_memory_table({});
  EXPECT_GT(available_commit(), 0u);
}

}  // namespace
}  // namespace quorvel::platform
