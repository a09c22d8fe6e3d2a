#include "data_folders.h"

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace quorvel::testing {
namespace {

std::filesystem::path& binary_root() {
  static std::filesystem::path root;
  return root;
}

void set(const char* name, const std::filesystem::path& value) {
  ::setenv(name, value.c_str(), 1);
}

}  // namespace

void point_data_folders_at(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  for (const char* sub : {"home", "appdata", "localappdata", "programdata", "tmp", "config",
                          "data", "cache", "runtime", "work"}) {
    fs::create_directories(root / sub);
  }
  fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  set("HOME", root / "home");
  set("USERPROFILE", root / "home");
  set("APPDATA", root / "appdata");
  set("LOCALAPPDATA", root / "localappdata");
  set("PROGRAMDATA", root / "programdata");
  set("XDG_CONFIG_HOME", root / "config");
  set("XDG_DATA_HOME", root / "data");
  set("XDG_CACHE_HOME", root / "cache");
  set("XDG_RUNTIME_DIR", root / "runtime");
  set("TMPDIR", root / "tmp");
}

std::filesystem::path fresh_directory(const std::string& hint) {
  static std::atomic<int> counter{0};
  auto dir = binary_root() / (hint + "-" + std::to_string(counter++));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

void DataFolderTest::SetUp() {
  root_ = fresh_directory("data");
  point_data_folders_at(root_);
}

void DataFolderTest::TearDown() {
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
  point_data_folders_at(binary_root() / "default");
}

// Called by the shared main before any test.
void init_binary_root() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  binary_root() = pattern;
  point_data_folders_at(binary_root() / "default");
}

void remove_binary_root() {
  std::error_code ec;
  std::filesystem::remove_all(binary_root(), ec);
}

}  // namespace quorvel::testing
