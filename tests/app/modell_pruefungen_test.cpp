#include "app/engines/modell_pruefungen.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "app_test_support.h"
#include "core/paths.h"
#include "core/paths_shared.h"

namespace quorvel::start {
namespace {

namespace fs = std::filesystem;
using J = nlohmann::ordered_json;

class ModellPruefungenTest : public testing::StartTest {
 protected:
  // The packaged build's data root lies in this test's own folders; a
  // development run's would be the source tree.
  void SetUp() override {
    StartTest::SetUp();
    paths::set_frozen_for_tests(true);
    ASSERT_TRUE(paths::data_root().string().starts_with(root().string()));
  }
  void TearDown() override {
    paths::set_frozen_for_tests(std::nullopt);
    StartTest::TearDown();
  }

  // A model folder with these files; a negative size makes a folder of that
  // name instead.
  static fs::path ordner(const fs::path& wo, const std::map<std::string, int>& dateien) {
    fs::create_directories(wo);
    for (const auto& [name, groesse] : dateien) {
      if (groesse < 0) {
        fs::create_directories(wo / name);
      } else {
        std::ofstream(wo / name) << std::string(static_cast<std::size_t>(groesse), 'x');
      }
    }
    return wo;
  }
};

TEST_F(ModellPruefungenTest, ACacheSnapshotCountsOnlyWithEveryFileNonEmpty) {
  const std::map<std::string, int> voll{{"model.bin", 9}, {"config.json", 2}, {"tokenizer.json", 2}};
  const auto mit = [&](std::map<std::string, int> dazu) {
    for (const auto& d : voll) dazu.emplace(d);
    return dazu;
  };
  struct Fall {
    const char* name;
    std::map<std::string, int> dateien;
    bool da;
  };
  const std::vector<Fall> faelle = {
      {"complete", mit({{"vocabulary.json", 5}}), true},
      {"another vocabulary ending", mit({{"vocabulary.txt", 5}}), true},
      {"no vocabulary", voll, false},
      {"empty vocabulary", mit({{"vocabulary.json", 0}}), false},
      {"empty model", {{"model.bin", 0}, {"config.json", 2}, {"tokenizer.json", 2}, {"vocabulary.json", 5}}, false},
      {"a folder named like the model", {{"model.bin", -1}, {"config.json", 2}, {"tokenizer.json", 2},
                                         {"vocabulary.json", 5}}, false},
  };
  const auto cache = paths::data_root() / "models" / "models--Systran--faster-whisper-small" / "snapshots";
  EXPECT_FALSE(app_engines::ct2_modell_da("Systran/faster-whisper-small"));  // no snapshots folder
  for (const auto& f : faelle) {
    fs::remove_all(cache);
    ordner(cache / "abc123", f.dateien);
    EXPECT_EQ(app_engines::ct2_modell_da("Systran/faster-whisper-small"), f.da) << f.name;
  }
  // A second, complete snapshot is found beside a broken one.
  ordner(cache / "def456", mit({{"vocabulary.json", 5}}));
  EXPECT_TRUE(app_engines::ct2_modell_da("Systran/faster-whisper-small"));
}

TEST_F(ModellPruefungenTest, AModelNamingAFolderIsTheOnlyCandidate) {
  const auto eigen = ordner(paths::data_root() / "eigen", {{"model.bin", 1}, {"config.json", 1}});
  std::string cache = "models--" + eigen.string();
  for (auto pos = cache.find('/'); pos != std::string::npos; pos = cache.find('/')) cache.replace(pos, 1, "--");
  ordner(paths::data_root() / "models" / cache / "snapshots" / "x",
         {{"model.bin", 1}, {"config.json", 1}, {"tokenizer.json", 1}, {"vocabulary.json", 1}});
  EXPECT_FALSE(app_engines::ct2_modell_da(eigen.string()));  // the complete cache is not looked at
  ordner(eigen, {{"tokenizer.json", 1}, {"vocabulary.txt", 1}});
  EXPECT_TRUE(app_engines::ct2_modell_da(eigen.string()));
}

TEST_F(ModellPruefungenTest, AnEarlierCpuModelNeedsItsThreeFiles) {
  const auto alt = ordner(paths::data_root() / "alt", {{"model.bin", 1}, {"config.json", 1}});
  try {
    app_engines::frueheres_cpu_modell_pruefen(alt);
    FAIL() << "incomplete model passed";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Vorheriges CPU-Modell nicht vollständig");
  }
  ordner(alt, {{"tokenizer.json", 1}});
  EXPECT_NO_THROW(app_engines::frueheres_cpu_modell_pruefen(alt));  // no vocabulary needed here
}

TEST_F(ModellPruefungenTest, SettingsTestsDecideStaleBenchmarkSavedStateAndCleanupFlags) {
  EXPECT_TRUE(app_engines::bench_veraltet(J{{"model_size", "small"}}));
  EXPECT_TRUE(app_engines::bench_veraltet(J{{"cpu_threads", 4}, {"backend", "whispercpp"}}));
  EXPECT_FALSE(app_engines::bench_veraltet(J{{"cpu_threads", 4}}));

  EXPECT_FALSE(app_engines::gespeichert_weicht_ab(J::object(), J::object()));
  EXPECT_FALSE(app_engines::gespeichert_weicht_ab(J{{"asr_model", nullptr}}, J{{"backend", "x"}}));
  EXPECT_NO_THROW(app_engines::gespeichert_bestaetigen(J{{"backend", "x"}}, J{{"backend", "x"}}));
  try {
    app_engines::gespeichert_bestaetigen(J{{"asr_model", false}}, J::object());
    FAIL() << "a missing value passed";
  } catch (const std::system_error& e) {
    EXPECT_STREQ(e.what(), "Modellstand wurde nicht gespeichert");
  }

  struct Fall {
    J stand;
    app_engines::AltlastBericht bericht;
    std::optional<std::pair<bool, bool>> neu;
  };
  for (const auto& f : std::vector<Fall>{
           {J{{"asr_previous_files_removed", true}, {"asr_cleanup_pending", false}}, {false, false}, std::nullopt},
           {J{{"asr_previous_files_removed", true}, {"asr_cleanup_pending", false}}, {false, true},
            std::pair{true, true}},
           {J{{"asr_previous_files_removed", false}, {"asr_cleanup_pending", true}}, {true, false},
            std::pair{true, false}},
           {J::object(), {false, false}, std::pair{false, false}},  // missing flags are written
       }) {
    config::ObjektQuelle cfg(f.stand);
    const auto neu = aufraeum_flags_neu(cfg, f.bericht);
    ASSERT_EQ(neu.has_value(), f.neu.has_value()) << f.stand.dump();
    if (neu) {
      EXPECT_EQ(neu->asr_previous_files_removed, f.neu->first);
      EXPECT_EQ(neu->asr_cleanup_pending, f.neu->second);
    }
  }
}

TEST_F(ModellPruefungenTest, TheWayOutNeedsTwoFailedInstallsOfATargetVersion) {
  std::map<std::string, int> fehlschlaege{{"2.1.0", 2}, {"2.2.0", 1}};
  std::vector<std::string> gefragt;
  const auto zaehler = [&](const std::string& v) {
    gefragt.push_back(v);
    return fehlschlaege[v];
  };
  EXPECT_TRUE(app_engines::ausweg_fehlversuche("2.1.0", "2.1.0", zaehler));
  EXPECT_EQ(gefragt, std::vector<std::string>{"2.1.0"});  // named twice, asked once
  EXPECT_FALSE(app_engines::ausweg_fehlversuche("2.2.0", "", zaehler));
  EXPECT_TRUE(app_engines::ausweg_fehlversuche("2.2.0", "2.1.0", zaehler));
  gefragt.clear();
  EXPECT_FALSE(app_engines::ausweg_fehlversuche(std::nullopt, "", zaehler));
  EXPECT_TRUE(gefragt.empty());
}

}  // namespace
}  // namespace quorvel::start
