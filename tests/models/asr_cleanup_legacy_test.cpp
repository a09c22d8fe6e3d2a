#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>

#include "cleanup_fixture.h"
#include "core/paths_shared.h"
#include "models/asr_cleanup.h"
#include "models/asr_integrity.h"
#include "models/models_catalog.h"
#include "platform/byte_lock.h"

namespace quorvel::asr_cleanup {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

const std::string REV = std::string(40, 'a');
const std::string BLOB = std::string(64, 'b');

class LegacyCleanupTest : public quorvel::testing::CleanupTest {
 protected:
  void SetUp() override {
    CleanupTest::SetUp();
    daten_ = fs::absolute(paths::data_root());
    root_ = daten_ / "models";
    const auto& artefakte = models_catalog::katalog().LEGACY_CT2_ARTIFACTS;
    std::string repo = artefakte.at(1).first;  // the German conversion
    for (auto pos = repo.find('/'); pos != std::string::npos; pos = repo.find('/', pos + 2)) repo.replace(pos, 1, "--");
    repo_ = root_ / ("models--" + repo);
  }
  // A hub-cache repository of the German turbo model: one revision whose
  // model.bin links to a blob and whose config.json is a plain file.
  void hub_cache() {
    datei(repo_ / "blobs" / BLOB, 100);
    datei(repo_ / "blobs" / (BLOB + ".incomplete"), 5);
    datei(repo_ / "blobs" / std::string(40, 'c'), 9);  // linked by no snapshot
    fs::create_directories(repo_ / "snapshots" / REV);
    fs::create_symlink(repo_ / "blobs" / BLOB, repo_ / "snapshots" / REV / "model.bin");
    datei(repo_ / "snapshots" / REV / "config.json", 3);
  }
  Json lauf(Json mehr = Json::object()) {
    Json cfg = {{"asr_profile", "full_v3"}, {"backend", "whispercpp"}, {"language", "de"}};
    cfg.update(mehr);
    return cleanup_legacy(config::ObjektQuelle(cfg));
  }
  fs::path daten_, root_, repo_;
};

TEST_F(LegacyCleanupTest, RefusedSetUpsGetTheStartingResult) {
  datei(root_ / "ggml-model.bin", 10);
  const Json start = {{"removed_bytes", 0}, {"pending", false}, {"error", ""}, {"previous_files_removed", false}};
  const Json faelle[] = {
      {{"asr_profile", "legacy"}},
      {{"asr_activation_pending", {{"model", "x"}}}},
      {{"asr_activation_pending", ""}},
      {{"asr_activation_pending", false}},
      {{"language", "en"}},
  };
  for (const Json& mehr : faelle) EXPECT_EQ(lauf(mehr), start) << mehr.dump();
  EXPECT_TRUE(fs::exists(root_ / "ggml-model.bin"));
  EXPECT_EQ(lauf({{"asr_activation_pending", Json::object()}})["removed_bytes"], 10);
}

TEST_F(LegacyCleanupTest, RemovesTheTurboFilesOnceAndKeepsEverythingElse) {
  const fs::path de = datei(root_ / "ggml-model.bin", 10);
  datei(root_ / "ggml-model.bin.part", 4);
  asr_integrity::record_verified(de, 10, std::string(64, '0'), root_ / ".verified");
  const fs::path receipt = asr_integrity::_receipt(de, root_ / ".verified");
  ASSERT_TRUE(fs::exists(receipt));
  const std::int64_t beleg = static_cast<std::int64_t>(fs::file_size(receipt));
  const fs::path voll = datei(root_ / "multilingual" / "ggml-large-v3.bin", 20);
  hub_cache();
  // A second revision linking the same blob: the blob goes once.
  const std::string rev2 = std::string(40, 'd');
  fs::create_directories(repo_ / "snapshots" / rev2);
  fs::create_symlink(repo_ / "blobs" / BLOB, repo_ / "snapshots" / rev2 / "model.bin");
  fs::create_directories(repo_ / "snapshots" / std::string(40, 'A'));  // no revision name

  Json ergebnis = lauf();
  EXPECT_EQ(ergebnis["error"], "");
  EXPECT_EQ(ergebnis["pending"], false);
  EXPECT_EQ(ergebnis["previous_files_removed"], true);
  EXPECT_EQ(ergebnis["removed_bytes"], 10 + 4 + beleg + 100 + 5 + 3);
  for (const fs::path& weg : {de, receipt, repo_ / "blobs" / BLOB, repo_ / "blobs" / (BLOB + ".incomplete"),
                              repo_ / "snapshots" / REV / "config.json"}) {
    EXPECT_FALSE(fs::exists(weg)) << weg;
  }
  for (const fs::path& link : {repo_ / "snapshots" / REV / "model.bin", repo_ / "snapshots" / rev2 / "model.bin"}) {
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(link))) << link;
  }
  for (const fs::path& bleibt : {voll, repo_ / "blobs" / std::string(40, 'c'), repo_ / "snapshots" / REV, repo_}) {
    EXPECT_TRUE(fs::exists(bleibt)) << bleibt;
  }
  Json wieder = lauf();
  EXPECT_EQ(wieder["removed_bytes"], 0);
  EXPECT_EQ(wieder["previous_files_removed"], false);
}

TEST_F(LegacyCleanupTest, ListingLimitsRefuseTheRepositoryBeforeAnythingGoes) {
  struct Fall {
    const char* ordner;
    std::size_t eintraege;
    const char* fehler;
  };
  const Fall faelle[] = {
      {"snapshots", 64, ""},
      {"snapshots", 65, "Zu viele alte Modellstände für sichere Bereinigung."},
      {".locks", 128, ""},
      {".locks", 129, "Zu viele Cache-Sperren für sichere Bereinigung."},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(std::string(f.ordner) + " " + std::to_string(f.eintraege));
    fs::remove_all(repo_);
    fs::remove_all(root_ / ".locks");
    hub_cache();
    const fs::path ordner = std::string(f.ordner) == "snapshots" ? repo_ / "snapshots" : root_ / ".locks" / repo_.filename();
    fs::create_directories(ordner);
    for (std::size_t i = std::distance(fs::directory_iterator(ordner), fs::directory_iterator()); i < f.eintraege; ++i) {
      datei(ordner / ("x" + std::to_string(i)), 0);
    }
    Json ergebnis = lauf();
    EXPECT_EQ(ergebnis["error"], f.fehler);
    EXPECT_EQ(fs::exists(repo_ / "blobs" / BLOB), *f.fehler != '\0');
  }
}

TEST_F(LegacyCleanupTest, AForeignLinkOrAHeldLockLeavesItsGroupPendingWhileOthersRun) {
  const fs::path de = datei(root_ / "ggml-model.bin", 10);
  hub_cache();
  const fs::path fremd = datei(root_ / "models--jemand--anders" / "blobs" / BLOB, 7);
  fs::remove(repo_ / "snapshots" / REV / "model.bin");
  fs::create_symlink(fremd, repo_ / "snapshots" / REV / "model.bin");
  Json ergebnis = lauf();
  EXPECT_EQ(ergebnis["error"], "Alter Modellverweis zeigt auf einen fremden Cache.");
  EXPECT_EQ(ergebnis["pending"], true);
  EXPECT_FALSE(fs::exists(de)) << "the GGML group still ran";
  EXPECT_TRUE(fs::exists(repo_ / "snapshots" / REV / "config.json"));
  EXPECT_TRUE(fs::exists(fremd));

  fs::remove(repo_ / "snapshots" / REV / "model.bin");
  fs::create_symlink(repo_ / "blobs" / BLOB, repo_ / "snapshots" / REV / "model.bin");
  const fs::path sperre = root_ / ".locks" / repo_.filename() / (BLOB + ".lock");
  fs::create_directories(sperre.parent_path());
  {
    platform::ByteLock hub(sperre);  // a hub download of the blob runs
    ASSERT_TRUE(hub.try_lock());
    ergebnis = lauf();
    EXPECT_EQ(ergebnis["pending"], true);
    EXPECT_NE(ergebnis["error"], "");
    EXPECT_TRUE(fs::exists(repo_ / "blobs" / BLOB));
  }
  {
    std::ifstream offen(repo_ / "blobs" / BLOB);  // held open by a reader
    ergebnis = lauf();
    EXPECT_EQ(ergebnis["pending"], true);
    EXPECT_TRUE(fs::exists(repo_ / "blobs" / BLOB));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(repo_ / "snapshots" / REV / "model.bin")));
  }
  ergebnis = lauf();
  EXPECT_EQ(ergebnis["error"], "");
  EXPECT_FALSE(fs::exists(repo_ / "blobs" / BLOB));
}

TEST_F(LegacyCleanupTest, ALinkAboveTheModelsFolderRefusesEverything) {
  const fs::path echt = work() / "echte-modelle";
  datei(echt / "ggml-model.bin", 10);
  fs::create_directories(daten_);
  fs::create_directory_symlink(echt, root_);
  Json ergebnis = lauf();
  EXPECT_EQ(ergebnis["error"], "Verknüpfte Modellablage wird nicht bereinigt.");
  EXPECT_EQ(ergebnis["pending"], true);
  EXPECT_TRUE(fs::exists(echt / "ggml-model.bin"));
}

}  // namespace
}  // namespace quorvel::asr_cleanup
