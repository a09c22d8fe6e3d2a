#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>

#include "cleanup_fixture.h"
#include "core/paths_shared.h"
#include "models/asr_cleanup.h"
#include "models/asr_integrity.h"
#include "models/asr_policy.h"
#include "models/model_manager/koordination.h"
#include "models/models_catalog.h"

namespace quorvel::asr_cleanup {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

class FullCleanupTest : public quorvel::testing::CleanupTest {
 protected:
  void SetUp() override {
    CleanupTest::SetUp();
    eigen_ = fs::absolute(paths::data_root()) / "models";
    gemeinsam_ = fs::absolute(paths::gemeinsam_fuer("models"));
  }
  static fs::path ggml(const fs::path& root) { return root / "multilingual" / "ggml-large-v3.bin"; }
  static fs::path ct2(const fs::path& root) {
    return root / fs::path(models_catalog::katalog().FULL_V3_CT2_REL).lexically_relative("models");
  }
  // Every large-v3 file of a models folder, `groesse` bytes each, with the
  // GGML file's receipt and download lock; returns the bytes on disk.
  std::int64_t alles(const fs::path& root, std::size_t groesse) {
    std::int64_t summe = 0;
    for (const fs::path& p : {ggml(root), fs::path(ggml(root).string() + ".part")}) {
      datei(p, groesse);
      summe += static_cast<std::int64_t>(groesse);
    }
    asr_integrity::record_verified(ggml(root), static_cast<std::int64_t>(groesse), std::string(64, '0'),
                                   root / ".verified");
    summe += static_cast<std::int64_t>(fs::file_size(asr_integrity::_receipt(ggml(root), root / ".verified")));
    { asr_integrity::process_lock lock(ggml(root)); }
    for (const auto& [name, pin] : models_catalog::katalog().FULL_V3_CT2_FILES) {
      datei(ct2(root) / name, groesse);
      summe += static_cast<std::int64_t>(groesse);
    }
    return summe;
  }
  static Json lauf(Json mehr = Json::object()) {
    Json cfg = {{"asr_profile", "legacy"}};
    cfg.update(mehr);
    return cleanup_full(config::ObjektQuelle(cfg));
  }
  fs::path eigen_, gemeinsam_;
};

TEST_F(FullCleanupTest, RemovesEveryKnownFileOfBothFoldersAndTheEmptiedModelFolder) {
  const std::int64_t summe = alles(eigen_, 11) + alles(gemeinsam_, 3);
  Json ergebnis = lauf({{"asr_activation_pending", nullptr}});
  EXPECT_EQ(ergebnis, (Json{{"removed_bytes", summe}, {"pending", false}, {"error", ""}}));
  for (const fs::path& root : {eigen_, gemeinsam_}) {
    EXPECT_FALSE(fs::exists(ggml(root)));
    EXPECT_FALSE(fs::exists(ggml(root).string() + ".download.lock"));
    EXPECT_FALSE(fs::exists(ct2(root)));
    EXPECT_TRUE(fs::is_directory(ct2(root).parent_path()));
    EXPECT_TRUE(fs::is_directory(root / "multilingual"));
    EXPECT_TRUE(fs::is_directory(root / ".verified"));
  }
  EXPECT_EQ(lauf()["removed_bytes"], 0);
}

TEST_F(FullCleanupTest, RefusedSetUpsTouchNothing) {
  alles(eigen_, 5);
  const Json start = {{"removed_bytes", 0}, {"pending", false}, {"error", ""}};
  EXPECT_EQ(lauf({{"asr_profile", "full_v3"}}), start);
  EXPECT_EQ(lauf({{"asr_activation_pending", {{"model", "m"}}}}), start);
  asr_policy::_set_neues_pelko_for_tests(true);
  EXPECT_EQ(lauf(), start);
  EXPECT_TRUE(fs::exists(ggml(eigen_)));
}

TEST_F(FullCleanupTest, AnExpertModelOnATargetKeepsThatTargetWhole) {
  alles(eigen_, 5);
  alles(gemeinsam_, 5);
  const std::pair<Json, std::vector<fs::path>> faelle[] = {
      {{{"whispercpp_model", " " + (eigen_ / "multilingual" / "." / "ggml-large-v3.bin").string() + " "}},
       {ggml(eigen_), ggml(eigen_).string() + ".part", ggml(eigen_).string() + ".download.lock"}},
      {{{"model", ct2(gemeinsam_).string() + "/"}}, {ct2(gemeinsam_) / "model.bin", ct2(gemeinsam_)}},
  };
  for (const auto& [mehr, bleibt] : faelle) {
    lauf(mehr);
    for (const fs::path& p : bleibt) EXPECT_TRUE(fs::exists(p)) << p;
    alles(eigen_, 5);
    alles(gemeinsam_, 5);
  }
  lauf({{"whispercpp_model", "   "}});
  EXPECT_FALSE(fs::exists(ggml(eigen_))) << "blanks protect nothing";
}

TEST_F(FullCleanupTest, AHeldFileOrTargetIsPendingWhileTheOtherTargetsGo) {
  alles(eigen_, 5);
  alles(gemeinsam_, 5);
  datei(ct2(eigen_) / "fremd.txt", 1);
  std::ifstream offen(ggml(eigen_));  // another recogniser still reads it
  auto& zielsperre = model_manager::_lock_for(ggml(gemeinsam_).string());
  ASSERT_TRUE(zielsperre.try_lock());  // a download of the shared file runs
  Json ergebnis = lauf();
  zielsperre.unlock();
  EXPECT_EQ(ergebnis["pending"], true);
  EXPECT_NE(ergebnis["error"].get<std::string>().find("Ein Modell-Ladevorgang läuft noch."), std::string::npos);
  EXPECT_TRUE(fs::exists(ggml(eigen_)));
  EXPECT_TRUE(fs::exists(ggml(eigen_).string() + ".part")) << "the later files of the target stay";
  EXPECT_TRUE(fs::exists(ggml(gemeinsam_)));
  EXPECT_FALSE(fs::exists(ct2(eigen_) / "model.bin"));
  EXPECT_TRUE(fs::exists(ct2(eigen_))) << "a folder with a foreign file stays";
  EXPECT_FALSE(fs::exists(ct2(gemeinsam_)));
}

TEST_F(FullCleanupTest, AHeldDownloadLockStaysAndMissingFoldersAreSkipped) {
  EXPECT_EQ(lauf(), (Json{{"removed_bytes", 0}, {"pending", false}, {"error", ""}}));
  alles(eigen_, 5);
  const fs::path lockdatei = ggml(eigen_).string() + ".download.lock";
  {
    asr_integrity::process_lock haelt(ggml(eigen_));
    EXPECT_EQ(lauf()["error"], "");
    EXPECT_TRUE(fs::exists(lockdatei)) << "a held lock file keeps its name";
  }
  lauf();
  EXPECT_FALSE(fs::exists(lockdatei));
}

}  // namespace
}  // namespace quorvel::asr_cleanup
