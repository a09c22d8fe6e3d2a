#include "platform/disk_space.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "data_folders.h"

namespace quorvel::platform {
namespace {

struct DiskSpaceTest : ::testing::Test {
  void TearDown() override { set_statvfs({}); }
};

TEST_F(DiskSpaceTest, TheSystemAnswersForAFolderAndFailsForAMissingOne) {
  std::error_code ec;
  free_bytes(testing::fresh_directory("platz"), ec);
  EXPECT_FALSE(ec);
  free_bytes(testing::fresh_directory("platz") / "fehlt", ec);
  EXPECT_EQ(ec.value(), ENOENT);
}

TEST_F(DiskSpaceTest, FreeBytesAreTheUsersBlocksTimesTheFragmentSizeIn64Bits) {
  set_statvfs([](const char*, struct statvfs* out) {
    out->f_frsize = 4096;
    out->f_bavail = 3'000'000'000ULL;  // 12 TB: beyond 32 bits
    out->f_bfree = 3'100'000'000ULL;   // the root reserve is not ours
    return 0;
  });
  std::error_code ec;
  EXPECT_EQ(free_bytes("/egal", ec), 4096ULL * 3'000'000'000ULL);
  EXPECT_FALSE(ec);
}

}  // namespace
}  // namespace quorvel::platform
