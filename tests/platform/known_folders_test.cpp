#include "platform/known_folders.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "data_folders.h"

namespace quorvel::platform {
namespace {

using quorvel::testing::DataFolderTest;

class KnownFoldersTest : public DataFolderTest {};

TEST_F(KnownFoldersTest, SetVariablesWin) {
  EXPECT_EQ(known_folder_path(KnownFolder::RoamingAppData), appdata());
  EXPECT_EQ(known_folder_path(KnownFolder::LocalAppData), localappdata());
  EXPECT_EQ(known_folder_path(KnownFolder::ProgramData), programdata());
  EXPECT_EQ(known_folder_path(KnownFolder::Profile), home());
  EXPECT_EQ(environment_variable("APPDATA"), appdata().string());
}

TEST_F(KnownFoldersTest, MissingOrRelativeVariablesFallBackToThisPlatformsFolders) {
  ::unsetenv("APPDATA");
  ::setenv("LOCALAPPDATA", "relative/path", 1);
  ::unsetenv("USERPROFILE");
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(known_folder_path(KnownFolder::RoamingAppData), root() / "config");
  EXPECT_EQ(known_folder_path(KnownFolder::LocalAppData), home() / ".local/share");
  EXPECT_EQ(known_folder_path(KnownFolder::Profile), home());
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(known_folder_path(KnownFolder::RoamingAppData), home() / ".config");
  // The Windows variable is answered from the known folder when unset ...
  EXPECT_EQ(environment_variable("APPDATA"), (home() / ".config").string());
  // ... while other variables come back as the process has them.
  ::unsetenv("QUORVEL_TEST_UNSET");
  EXPECT_EQ(environment_variable("QUORVEL_TEST_UNSET"), std::nullopt);
  ::setenv("QUORVEL_TEST_EMPTY", "", 1);
  EXPECT_EQ(environment_variable("QUORVEL_TEST_EMPTY"), std::string());
}

TEST_F(KnownFoldersTest, HomeFallsBackToThePasswordDatabase) {
  ::unsetenv("HOME");
  ::unsetenv("USERPROFILE");
  auto profile = known_folder_path(KnownFolder::Profile);
  EXPECT_TRUE(profile.is_absolute());
  EXPECT_NE(profile, home());
}

TEST_F(KnownFoldersTest, ProfileRelativeFoldersAndSettingVariables) {
  EXPECT_EQ(profile_relative_folder("APPDATA"), std::filesystem::path(".config"));
  EXPECT_EQ(profile_relative_folder("LOCALAPPDATA"), std::filesystem::path(".local/share"));
  EXPECT_EQ(profile_relative_folder("PROGRAMDATA"), std::nullopt);
  EXPECT_EQ(profile_relative_folder("USERPROFILE"), std::nullopt);
  set_environment_variable("QUORVEL_TEST_GESETZT", "wert");
  EXPECT_EQ(raw_environment_variable("QUORVEL_TEST_GESETZT"), "wert");
}

}  // namespace
}  // namespace quorvel::platform
