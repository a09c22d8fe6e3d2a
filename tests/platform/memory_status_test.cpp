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
