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

// The form that does not raise hands back what the raising one returns, or
// raises, for each kind of path.
TEST_F(FileIdentityTest, WithoutRaisingItReportsWhatTheRaisingFormReports) {
  fs::create_directories(work() / "ordner");
  std::ofstream(work() / "datei", std::ios::binary) << "abcd";
  std::ofstream(work() / "nur_datei", std::ios::binary) << "x";
  struct Fall {
    fs::path pfad;
    int fehler;  // 0: an identity
  };
  const Fall faelle[] = {{work() / "datei", 0},
                         {work() / "ordner", 0},
                         {work() / "fehlt", ENOENT},
                         {work() / "fehlt" / "darunter", ENOENT},
                         {work() / "nur_datei" / "darunter", ENOTDIR}};
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.pfad.string());
    std::error_code fehler = std::make_error_code(std::errc::io_error);
    const auto id = file_identity(fall.pfad, fehler);
    if (fall.fehler == 0) {
      ASSERT_TRUE(id.has_value());
      EXPECT_FALSE(fehler);
      const FileIdentity erhoben = file_identity(fall.pfad);
      EXPECT_EQ(id->inode, erhoben.inode);
      EXPECT_EQ(id->device, erhoben.device);
      EXPECT_EQ(id->size, erhoben.size);
      EXPECT_EQ(id->mtime_ns, erhoben.mtime_ns);
      EXPECT_EQ(id->is_directory, erhoben.is_directory);
    } else {
      EXPECT_FALSE(id.has_value());
      EXPECT_EQ(fehler.value(), fall.fehler);
      EXPECT_EQ(fehler.category(), std::generic_category());
      try {
        file_identity(fall.pfad);
        ADD_FAILURE();
      } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), fehler);
      }
    }
  }
}

}  // namespace
}  // namespace quorvel::platform
