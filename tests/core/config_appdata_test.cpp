#include "core/config_appdata.h"

#include <gtest/gtest.h>

#include <fstream>

#include "data_folders.h"
#include "platform/known_folders.h"

namespace quorvel::config {
namespace {

namespace fs = std::filesystem;

using AppData = testing::DataFolderTest;

TEST_F(AppData, FruehererOrdnerZiehtUm) {
  fs::create_directories(appdata() / "Orvanto");
  std::ofstream(appdata() / "Orvanto" / "config.json") << "{}";
  EXPECT_EQ(appdata_dir(), appdata() / "Quorvel");
  EXPECT_TRUE(fs::exists(appdata() / "Quorvel" / "config.json"));
  EXPECT_FALSE(fs::exists(appdata() / "Orvanto"));
}

TEST_F(AppData, BeideOrdnerDaNichtsZiehtUm) {
  fs::create_directories(appdata() / "Orvanto");
  fs::create_directories(appdata() / "Quorvel");
  EXPECT_EQ(appdata_dir(), appdata() / "Quorvel");
  EXPECT_TRUE(fs::is_directory(appdata() / "Orvanto"));
}

TEST_F(AppData, EineDateiDesAltenNamensBleibt) {
  std::ofstream(appdata() / "Orvanto") << "x";
  EXPECT_TRUE(fs::is_directory(appdata_dir()));
  EXPECT_TRUE(fs::is_regular_file(appdata() / "Orvanto"));
}

TEST_F(AppData, OhneAppdataLiegtErImProfil) {
  ::setenv("APPDATA", "", 1);
  // The place of "AppData/Roaming" below the profile on this platform.
  fs::path roaming = home() / *platform::profile_relative_folder("APPDATA");
  fs::create_directories(roaming / "Orvanto");
  EXPECT_EQ(appdata_dir(), roaming / "Quorvel");
  EXPECT_FALSE(fs::exists(roaming / "Orvanto"));
}

TEST_F(AppData, ConfigPathBleibtFest) {
  config_path_neu_bestimmen();
  fs::path erst = CONFIG_PATH();
  EXPECT_EQ(erst, appdata() / "Quorvel" / "config.json");
  ::setenv("APPDATA", (work() / "anders").c_str(), 1);
  EXPECT_EQ(CONFIG_PATH(), erst);
}

}  // namespace
}  // namespace quorvel::config
