#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "data_folders.h"
#include "update/deinstall/waechter.h"

namespace quorvel::deinstall::testing {

namespace fs = std::filesystem;

// A made-up environment whose bases and test root lie in the test's own
// folder, so nothing outside it can be touched.
class DeinstallUmg : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    for (const char* n : {"appdata", "localappdata", "temp", "programdata", "home"}) fs::create_directories(root() / n);
    umg = std::map<std::string, std::string>{
        {"APPDATA", (root() / "appdata").string()},
        {"LOCALAPPDATA", (root() / "localappdata").string()},
        {"TEMP", (root() / "temp").string()},
        {"PROGRAMDATA", (root() / "programdata").string()},
        {"USERPROFILE", (root() / "home").string()},
        {"QUORVEL_TESTMODUS", "1"},
        {TESTWURZEL, root().string()},
    };
  }
  fs::path temp() const { return root() / "temp"; }
  static void datei(const fs::path& p, const std::string& inhalt = "x") {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << inhalt;
  }
  static bool da(const fs::path& p) { return fs::exists(fs::symlink_status(p)); }
  Umg umg;
};

}  // namespace quorvel::deinstall::testing
