#pragma once

#include "core/atomic_file.h"
#include "core/config_appdata.h"
#include "core/config_defaults.h"
#include "core/paths.h"
#include "data_folders.h"

namespace quorvel::testing {

// Every atomic write from now on fails as on a full disk.
inline void platte_voll() {
  atomic_file::set_fault_injector([](atomic_file::Step s, const std::filesystem::path&) {
    return s == atomic_file::Step::Write ? std::make_error_code(std::errc::no_space_on_device) : std::error_code();
  });
}

// Fresh data folders with the settings file among them and the program
// folder in the test's work folder; disk faults injected by a test end with it.
class ConfigFolderTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    config::project_root_festlegen(work());
    config::config_path_neu_bestimmen();
  }
  void TearDown() override {
    atomic_file::set_fault_injector({});
    config::project_root_festlegen(paths::app_root());
    DataFolderTest::TearDown();
  }
};

}  // namespace quorvel::testing
