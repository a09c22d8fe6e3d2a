#include "modell_fixture.h"

namespace quorvel::model_manager {
namespace {

using downloader::Bericht;

using VorabPruefungTest = ModellTest;

TEST_F(VorabPruefungTest, AnUnknownRouteFailsBeforeTheCatalogueIsAsked) {
  try {
    verify_existing("de", "tpu", "LEGACY");
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Unbekannter Rechenweg: 'tpu'");
  }
}

TEST_F(VorabPruefungTest, GpuRouteVerifiesEveryGoodCopyAndIgnoresPartFiles) {
  EXPECT_FALSE(verify_existing("de", "cuda"));
  ablegen(eigen().string() + ".part", ggml.inhalt());
  EXPECT_FALSE(verify_existing("de", "cuda")) << "a part file is no model file";
  ablegen(eigen(), ggml.inhalt());
  ablegen(gemeinsam(), ggml.inhalt());
  EXPECT_TRUE(verify_existing("de", "vulkan", "full_v3", mitschrift()));
  EXPECT_TRUE(beleg(eigen(), ggml));
  EXPECT_TRUE(beleg(gemeinsam(), ggml));
  berichte.clear();
  EXPECT_TRUE(verify_existing("de", "gpu", "full_v3", mitschrift()));
  EXPECT_TRUE(berichte.empty()) << "receipts answer without hashing";
  ablegen(gemeinsam(), std::string(static_cast<std::size_t>(ggml.size), '?'));
  EXPECT_TRUE(verify_existing("de", "whispercpp")) << "one good copy is enough";
}

TEST_F(VorabPruefungTest, QwenAndUnverifiedLicencesAreFalseWithoutTouchingFiles) {
  ablegen(eigen(), ggml.inhalt());
  katalog_aendern([](models_catalog::Katalog& k) { k.CATALOG[1].second.license_verified = false; });
  EXPECT_FALSE(verify_existing("de", "gpu"));
  EXPECT_FALSE(beleg(eigen(), ggml));
  EXPECT_FALSE(verify_existing("en", "gpu"));
  EXPECT_FALSE(verify_existing("en", "cpu"));
  EXPECT_FALSE(fs::exists(_receipt_root()));
  EXPECT_FALSE(verify_existing("fr", "cpu", "legacy")) << "no pinned CPU files";
}

// The own folder is complete; a cache copy lacks a file, and its present
// files are receipted all the same.
TEST_F(VorabPruefungTest, CpuRouteChecksEveryCandidateFolderWithPackagePositions) {
  cpu_ablegen(cpu_eigen(), false);
  fs::path cache = snapshot(home() / ".cache" / "huggingface" / "hub");
  cpu_ablegen(cache, false);
  fs::remove(cache / cpu[0].name);
  EXPECT_TRUE(verify_existing("de", "faster-whisper", "full_v3", mitschrift()));
  std::int64_t gesamt = _model_bytes(_ct2_manifest(models_catalog::get("de")));
  for (std::size_t i = 0; i < cpu.size(); ++i) {
    EXPECT_TRUE(beleg(cpu_eigen() / cpu[i].name, cpu[i])) << cpu[i].name;
    EXPECT_EQ(beleg(cache / cpu[i].name, cpu[i]), i != 0) << cpu[i].name;
  }
  ASSERT_FALSE(berichte.empty());
  for (const Bericht& b : berichte) {
    EXPECT_EQ(b.total, gesamt);
    EXPECT_LE(b.done, gesamt);
  }
  // the first file of each folder starts at 0, so the positions restart
  EXPECT_EQ(std::count(berichte.begin(), berichte.end(), Bericht{cpu[0].size, gesamt}), 1);
  EXPECT_GE(std::count(berichte.begin(), berichte.end(), Bericht{cpu[0].size + cpu[1].size, gesamt}), 2);

  fs::remove(cpu_eigen() / cpu[2].name);
  EXPECT_FALSE(verify_existing("de", "ct2"));
}

}  // namespace
}  // namespace quorvel::model_manager
