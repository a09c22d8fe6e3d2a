#include "platform/user_account.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "data_folders.h"

namespace quorvel::platform {
namespace {

namespace fs = std::filesystem;

TEST(UserAccountTest, NameAndHomeComeFromTheAccountNotTheEnvironment) {
  // The test main has pointed HOME elsewhere; the account keeps its own.
  auto name = login_name();
  ASSERT_TRUE(name.ok());
  EXPECT_FALSE(name.value.empty());
  auto home = account_home();
  ASSERT_TRUE(home.has_value());
  EXPECT_NE(*home, fs::path(std::getenv("HOME")));
}

TEST(UserAccountTest, EntryRightsSeeLinksForeignWritersAndStickyFolders) {
  auto dir = quorvel::testing::fresh_directory("rights");
  std::ofstream(dir / "datei") << "x";
  fs::create_symlink(dir / "datei", dir / "link");
  fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read |
                           fs::perms::group_exec | fs::perms::others_exec);

  auto file = entry_rights(dir / "datei");
  ASSERT_TRUE(file.ok());
  EXPECT_FALSE(file.value.link);
  EXPECT_FALSE(file.value.folder);
  EXPECT_TRUE(file.value.owner_trusted);

  fs::permissions(dir / "datei", fs::perms::others_write, fs::perm_options::add);
  EXPECT_TRUE(entry_rights(dir / "datei").value.others_may_write);
  EXPECT_TRUE(entry_rights(dir / "link").value.link);

  fs::permissions(dir, fs::perms::all | fs::perms::sticky_bit);
  auto folder = entry_rights(dir);
  EXPECT_TRUE(folder.value.folder);
  EXPECT_TRUE(folder.value.others_may_write);
  EXPECT_TRUE(folder.value.sticky);

  EXPECT_EQ(entry_rights(dir / "fehlt").last_error, ERROR_FILE_NOT_FOUND);
}

TEST(UserAccountTest, ForeignOwnerIsNotTrusted) {
  if (::geteuid() != 0) GTEST_SKIP() << "handing a file to another user needs root";
  auto dir = quorvel::testing::fresh_directory("owner");
  std::ofstream(dir / "fremd") << "x";
  ASSERT_EQ(::chown((dir / "fremd").c_str(), 4242, 4242), 0);
  EXPECT_FALSE(entry_rights(dir / "fremd").value.owner_trusted);
}

}  // namespace
}  // namespace quorvel::platform
