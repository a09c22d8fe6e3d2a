#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/paths.h"
#include "data_folders.h"
#include "models/asr_policy.h"
#include "models/models_catalog.h"

namespace quorvel::testing {

// The source tree's catalogue and the installed program's folders below
// this test's data folders.
class CleanupTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    const std::filesystem::path assets = std::filesystem::path(QUORVEL_TEST_SOURCE_ROOT) / "assets";
    models_catalog::laden({assets / "model_pins.json", assets / "catalog.json"});
    paths::set_frozen_for_tests(true);
  }
  void TearDown() override {
    asr_policy::_set_neues_pelko_for_tests(false);
    paths::set_frozen_for_tests(std::nullopt);
    DataFolderTest::TearDown();
  }
  static std::filesystem::path datei(const std::filesystem::path& p, std::size_t groesse) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << std::string(groesse, 'x');
    return p;
  }
};

}  // namespace quorvel::testing
