#include "platform/file_identity.h"

#include <gtest/gtest.h>

#include <fstream>

#include "data_folders.h"

namespace quorvel::platform {
namespace {

namespace fs = std::filesystem;
using FileIdentityTest = quorvel::testing::DataFolderTest;

TEST_F(FileIdentityTest, ARenameKeepsTheIdentity) {
  fs::create_directories(work());
  fs::path a = work() / "a.bin";
  std::ofstream(a, std::ios::binary) << "abc";
  FileIdentity vorher = file_identity(a);
  EXPECT_EQ(vorher.size, 3);
  EXPECT_FALSE(vorher.is_directory);
  fs::path b = work() / "b.bin";
  fs::rename(a, b);
  FileIdentity danach = file_identity(b);
  EXPECT_EQ(danach.inode, vorher.inode);
  EXPECT_EQ(danach.device, vorher.device);
  EXPECT_EQ(danach.mtime_ns, vorher.mtime_ns);
  EXPECT_EQ(danach.birth_ns, vorher.birth_ns);
  EXPECT_TRUE(file_identity(work()).is_directory);
  try {
    file_identity(a);
    ADD_FAILURE();
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), ENOENT);
  }
}

}  // namespace
}  // namespace quorvel::platform
