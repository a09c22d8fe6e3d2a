#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// Keeps tests away from the real user folders.
//
// Every test binary's main points the home folder and every data folder
// variable (APPDATA, LOCALAPPDATA, PROGRAMDATA, USERPROFILE, the XDG folders,
// TMPDIR) at a fresh temporary directory before any test runs. Tests that
// need a clean slate of their own derive from DataFolderTest, which gives each
// test its own fresh set and removes it afterwards.
namespace quorvel::testing {

// Creates `root` and points every data folder variable below it.
void point_data_folders_at(const std::filesystem::path& root);

// A fresh, empty directory below the binary's temporary root.
std::filesystem::path fresh_directory(const std::string& hint = "t");

class DataFolderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The root of this test's folders: home/, appdata/, localappdata/, ...
  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path appdata() const { return root_ / "appdata"; }
  std::filesystem::path localappdata() const { return root_ / "localappdata"; }
  std::filesystem::path programdata() const { return root_ / "programdata"; }
  std::filesystem::path home() const { return root_ / "home"; }
  // An empty folder for the test's own files.
  std::filesystem::path work() const { return root_ / "work"; }

 private:
  std::filesystem::path root_;
};

}  // namespace quorvel::testing
