#include <gtest/gtest.h>

#include <fstream>

#include "app/engines/engine_fabrik.h"
#include "core/paths.h"
#include "core/paths_shared.h"
#include "data_folders.h"
#include "models/downloader/fehler.h"

namespace quorvel::start {
namespace {

namespace fs = std::filesystem;

class EngineQuellenVorgabe : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    paths::set_frozen_for_tests(true);
    paths::schreibprobe_vergessen();
  }
  void TearDown() override {
    paths::schreibprobe_vergessen();
    paths::set_frozen_for_tests(std::nullopt);
    DataFolderTest::TearDown();
  }
};

// The factory's defaults ask the engine provisioning: the classic server
// where it installed it, installed only for the variant its marker names;
// the pinned runtime fails with the download error while the build carries
// no valid lock.
TEST_F(EngineQuellenVorgabe, TheDefaultsAnswerFromTheProvisioning) {
  fs::path ordner = localappdata() / "Quorvel" / "whisper";
  fs::create_directories(ordner);
  std::ofstream(ordner / "whisper-server") << "server";
  std::ofstream(ordner / "installed.ok") << R"({"variant": "cuda", "members": ["whisper-server"]})";
  EXPECT_EQ(app_engines::vorgabe::server_exe_path("vulkan", false), (ordner / "whisper-server").string());
  EXPECT_TRUE(app_engines::vorgabe::server_installiert("cuda", false));
  EXPECT_FALSE(app_engines::vorgabe::server_installiert("vulkan", false));
  EXPECT_FALSE(app_engines::vorgabe::server_installiert("cuda", true));
  try {
    app_engines::vorgabe::server_exe_path("cuda", true);
    ADD_FAILURE() << "no pinned runtime without a lock";
  } catch (const downloader::DownloadError& e) {
    EXPECT_EQ(e.grund, downloader::GRUND_BESCHAEDIGT);
  }
}

}  // namespace
}  // namespace quorvel::start
