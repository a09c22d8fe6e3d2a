#include <gtest/gtest.h>

#include <fstream>

#include "core/atomic_file.h"
#include "core/branding.h"
#include "core/paths.h"
#include "core/paths_shared.h"
#include "data_folders.h"
#include "ladbare_pins.h"
#include "models/asr_integrity.h"
#include "models/model_manager/intern.h"
#include "models/qwen_provision.h"

namespace quorvel::model_manager {
namespace {

namespace fs = std::filesystem;

class ModelLocationsTest : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    paths::schreibprobe_vergessen();
    // The catalogue comes from the source tree's assets: loaded before a test
    // plays the installed program, whose assets would lie beside it.
    models_catalog::get("de");
  }
  void TearDown() override {
    atomic_file::set_fault_injector({});
    paths::schreibprobe_vergessen();
    paths::set_frozen_for_tests(std::nullopt);
    models_catalog::laden();
    DataFolderTest::TearDown();
  }
  // The installed program: an own folder and a shared folder.
  void installiert() {
    paths::set_frozen_for_tests(true);
    eigen_ = localappdata() / "Quorvel" / "models" / "multilingual" / "ggml-large-v3.bin";
    gemeinsam_ = programdata() / "Quorvel" / "models" / "multilingual" / "ggml-large-v3.bin";
  }
  // A file of the entry's size (sparse), optionally with this user's receipt.
  static void ablegen(const fs::path& pfad, bool mit_beleg) {
    const auto& entry = models_catalog::get("de");
    fs::create_directories(pfad.parent_path());
    std::ofstream(pfad, std::ios::binary).put('x');
    fs::resize_file(pfad, static_cast<std::uintmax_t>(entry.ggml_size));
    if (mit_beleg) {
      ASSERT_TRUE(asr_integrity::record_verified(pfad, entry.ggml_size, entry.ggml_sha256, _receipt_root()));
    }
  }
  fs::path eigen_, gemeinsam_;
};

TEST_F(ModelLocationsTest, DevelopmentRunKnowsOnlyTheOwnPath) {
  std::string eigen = (paths::app_root() / "models" / "multilingual" / "ggml-large-v3.bin").string();
  EXPECT_EQ(_eigener_ggml_pfad("de"), eigen);
  EXPECT_EQ(ggml_local_path("de"), eigen);
  EXPECT_FALSE(is_ggml_available("de"));
  EXPECT_EQ(_receipt_root(), paths::app_root() / "models" / ".verified");
  EXPECT_EQ(_models_root(), paths::app_root() / "models");
}

TEST_F(ModelLocationsTest, AVerifiedCopyWinsAndTheOwnFolderFirst) {
  installiert();
  struct Fall {
    const char* was;
    int eigen;      // 0 no file, 1 a file, 2 a verified file
    int gemeinsam;  // the same for the shared folder
    bool eigen_erwartet;
  };
  const Fall faelle[] = {
      {"verified shared beats an unverified own file", 1, 2, false},
      {"both verified: the own one", 2, 2, true},
      {"no receipt, an own file", 1, 0, true},
      {"no receipt, an own and a shared file", 1, 1, true},
      {"nothing anywhere: the writable shared folder", 0, 0, false},
      {"verified own, nothing shared", 2, 0, true},
  };
  for (const Fall& f : faelle) {
    fs::remove_all(localappdata() / "Quorvel" / "models");
    fs::remove_all(programdata() / "Quorvel");
    if (f.eigen) ablegen(eigen_, f.eigen == 2);
    if (f.gemeinsam) ablegen(gemeinsam_, f.gemeinsam == 2);
    EXPECT_EQ(ggml_local_path("de"), (f.eigen_erwartet ? eigen_ : gemeinsam_).string()) << f.was;
    EXPECT_EQ(is_ggml_available("de"), f.eigen == 2 || f.gemeinsam == 2) << f.was;
  }
}

TEST_F(ModelLocationsTest, AnUnwritableSharedFolderLeavesTheOwnOne) {
  installiert();
  atomic_file::set_fault_injector([](atomic_file::Step step, const fs::path&) {
    return step == atomic_file::Step::Create ? std::make_error_code(std::errc::permission_denied)
                                             : std::error_code{};
  });
  EXPECT_EQ(ggml_local_path("de"), eigen_.string());
  EXPECT_FALSE(is_ggml_available("de"));
}

// A second user finds the first user's shared copy, but trusts it only after
// an own check has left this user's receipt.
TEST_F(ModelLocationsTest, ASharedFileIsReadyOnlyWithThisUsersReceipt) {
  installiert();
  ablegen(gemeinsam_, false);
  EXPECT_EQ(ggml_local_path("de"), gemeinsam_.string());
  EXPECT_FALSE(is_ggml_available("de"));
  const auto& entry = models_catalog::get("de");
  ASSERT_TRUE(asr_integrity::record_verified(gemeinsam_, entry.ggml_size, entry.ggml_sha256, _receipt_root()));
  EXPECT_TRUE(is_ggml_available("de"));
  EXPECT_EQ(_receipt_root(), localappdata() / "Quorvel" / "models" / ".verified");
  // A receipt for another digest is not this entry's file.
  EXPECT_FALSE(_ggml_ready(gemeinsam_.string(), models_catalog::get("fr", "legacy")));
}

TEST_F(ModelLocationsTest, DownloadAddresses) {
  EXPECT_EQ(ggml_url("de"), *models_catalog::get("de").ggml_url);
  EXPECT_EQ(ggml_url("de"), models_catalog::katalog().FULL_V3_URL);
  EXPECT_EQ(ggml_url("fr", "legacy"),
            std::string(branding::RELEASES_URL) + "/models/multilingual/ggml-large-v3-turbo.bin");
  EXPECT_EQ(ggml_url("de", "legacy"), std::string(branding::RELEASES_URL) + "/models/ggml-model.bin");
  EXPECT_EQ(ggml_rel("de", "legacy"), "models/ggml-model.bin");
  EXPECT_THROW(ggml_url("de", "LEGACY"), std::invalid_argument);
  EXPECT_THROW(ggml_local_path("de", "LEGACY"), std::invalid_argument);
}

TEST_F(ModelLocationsTest, QwenLanguagesAskTheQwenProvisioning) {
  models_catalog::laden({testing::ladbare_pins_datei(models_catalog::standard_quellen().pins, work()), {}});
  installiert();
  EXPECT_EQ(ggml_local_path("en"), qwen_provision::model_path());
  EXPECT_EQ(qwen_provision::model_path(),
            (localappdata() / "Quorvel" / "models" / "qwen3-asr-1.7b-q8" / "model.gguf").string());
  EXPECT_EQ(ggml_url("en"), qwen_provision::model_url("model.gguf"));
  EXPECT_EQ(ggml_url("en"), std::string(branding::RELEASES_URL) + "/models/qwen3-asr-1.7b-q8/model.gguf");
  // A GGML receipt for the path counts for nothing here.
  const auto& entry = models_catalog::get("en");
  fs::path pfad = qwen_provision::model_path();
  fs::create_directories(pfad.parent_path());
  std::ofstream(pfad, std::ios::binary).put('x');
  fs::resize_file(pfad, static_cast<std::uintmax_t>(entry.ggml_size));
  ASSERT_TRUE(asr_integrity::record_verified(pfad, entry.ggml_size, entry.ggml_sha256, _receipt_root()));
  EXPECT_FALSE(is_ggml_available("en"));
  // The plain path operations do not look at the engine.
  EXPECT_EQ(ggml_rel("en"), "models/qwen3-asr-1.7b-q8/model.gguf");
  EXPECT_EQ(_eigener_ggml_pfad("en"), pfad.string());
  EXPECT_FALSE(fs::exists(programdata() / "Quorvel"));
}

}  // namespace
}  // namespace quorvel::model_manager
