#include "modell_fixture.h"

namespace quorvel::model_manager {
namespace {

using CpuOrdnerTest = ModellTest;

TEST_F(CpuOrdnerTest, WithoutAReadyCopyTheOwnFolderIsTheTarget) {
  fs::path soll = localappdata() / "Quorvel" / "models" / "ct2" / ("whisper-large-v3-" + std::string(12, 'a'));
  EXPECT_EQ(cpu_eigen(), soll);
  EXPECT_EQ(ct2_local_path("de"), soll.string());
  EXPECT_FALSE(is_ct2_available("de"));
  cpu_ablegen(cpu_eigen(), false);  // intact, but no receipts yet
  EXPECT_FALSE(is_ct2_available("de"));
  EXPECT_EQ(ct2_repo("de"), *models_catalog::get("de").ct2_repo);
}

// Where a complete, receipted snapshot is found, by the environment.
TEST_F(CpuOrdnerTest, ASnapshotInAModelHubCacheIsUsedInPlace) {
  struct Fall {
    const char* was;
    std::optional<std::string> hf_home;
    fs::path wurzel;  // relative to the test root
    bool gefunden;
  };
  const Fall faelle[] = {
      {"no HF_HOME: the home folder's cache", std::nullopt, "home/.cache/huggingface/hub", true},
      {"HF_HOME empty: the same", "", "home/.cache/huggingface/hub", true},
      {"HF_HOME set: its hub", "hfhome", "hfhome/hub", true},
      {"HF_HOME set: the home default is not searched", "hfhome", "home/.cache/huggingface/hub", false},
  };
  for (const Fall& f : faelle) {
    fs::remove_all(root() / "hfhome");
    fs::remove_all(home() / ".cache");
    fs::remove_all(_receipt_root());
    if (f.hf_home) {
      ::setenv("HF_HOME", f.hf_home->empty() ? "" : (root() / *f.hf_home).c_str(), 1);
    } else {
      ::unsetenv("HF_HOME");
    }
    fs::path ordner = snapshot(root() / f.wurzel);
    cpu_ablegen(ordner, true);
    EXPECT_EQ(is_ct2_available("de"), f.gefunden) << f.was;
    EXPECT_EQ(ct2_local_path("de"), f.gefunden ? ordner.string() : cpu_eigen().string()) << f.was;
  }
  cpu_ablegen(cpu_eigen(), true);
  EXPECT_EQ(ct2_local_path("de"), cpu_eigen().string()) << "the own folder first";
}

TEST_F(CpuOrdnerTest, CandidatesAreComparedAsPlainText) {
  const auto& entry = models_catalog::get("de");
  std::size_t ohne = _ct2_candidates(entry).size();
  EXPECT_EQ(ohne, 3u);  // own folder, models folder, home default
  ::setenv("HF_HUB_CACHE", _models_root().c_str(), 1);
  EXPECT_EQ(_ct2_candidates(entry), (std::vector<std::string>{cpu_eigen().string(), snapshot(_models_root()).string(),
                                                              snapshot(home() / ".cache/huggingface/hub").string()}));
  ::setenv("HF_HUB_CACHE", (_models_root().parent_path().string() + "//models").c_str(), 1);
  ::setenv("HUGGINGFACE_HUB_CACHE", (root() / "zweiter").c_str(), 1);
  EXPECT_EQ(_ct2_candidates(entry).size(), 5u);
}

TEST_F(CpuOrdnerTest, OneMissingReceiptMakesTheFolderNotReady) {
  cpu_ablegen(cpu_eigen(), true);
  EXPECT_TRUE(is_ct2_available("de"));
  fs::remove(asr_integrity::_receipt(cpu_eigen() / cpu.back().name, _receipt_root()));
  EXPECT_FALSE(_ct2_ready(cpu_eigen(), models_catalog::get("de")));
  EXPECT_TRUE(_alle_dateien_da(cpu_eigen(), _ct2_manifest(models_catalog::get("de"))));
  fs::remove(cpu_eigen() / cpu.front().name);
  EXPECT_FALSE(_alle_dateien_da(cpu_eigen(), _ct2_manifest(models_catalog::get("de"))));
}

TEST_F(CpuOrdnerTest, ModelsWithoutPinnedCpuFilesHaveNoFolder) {
  for (auto [lang, profil] : {std::pair{"en", models_catalog::PROFIL_FULL_V3}, {"fr", models_catalog::PROFIL_LEGACY}}) {
    EXPECT_FALSE(is_ct2_available(lang, profil)) << lang;
    try {
      ct2_local_path(lang, profil);
      ADD_FAILURE() << lang;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "Dieses Modell verwendet keine verwalteten CT2-Dateien.");
    }
  }
  EXPECT_THROW(is_ct2_available("de", "LEGACY"), std::invalid_argument);
}

TEST(CpuRegelnTest, ManifestNamesMustBeBareFileNames) {
  const std::pair<const char*, bool> faelle[] = {
      {"model.bin", true}, {"a/model.bin", false}, {"a\\model.bin", false}, {"C:model.bin", false},
      {".", false},        {"..", false},          {"..model", true},       {"", true},
  };
  for (const auto& [name, gut] : faelle) {
    Manifest m = {{"config.json", {1, "x"}}, {name, {1, "x"}}};
    if (gut) {
      EXPECT_NO_THROW(_namen_pruefen(m)) << name;
    } else {
      EXPECT_THROW(_namen_pruefen(m), std::invalid_argument) << name;
    }
  }
  try {
    _namen_pruefen({{"../x", {1, "x"}}});
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Ungültiger Name im CPU-Modellmanifest.");
  }
}

TEST_F(CpuOrdnerTest, BytesStillToWriteCountOnlyResumableParts) {
  const Pin& p = cpu.front();  // 4000 bytes
  Manifest m = {{p.name, {p.size, p.sha256}}};
  fs::path ordner = work() / "paket";
  const std::pair<std::optional<std::int64_t>, std::int64_t> faelle[] = {
      {std::nullopt, 4000}, {0, 4000}, {1600, 2400}, {3999, 1}, {4000, 4000}, {4800, 4000}};
  for (const auto& [teil, soll] : faelle) {
    fs::remove_all(ordner);
    fs::create_directories(ordner);
    if (teil) ablegen(ordner / (p.name + ".part"), std::string(static_cast<std::size_t>(*teil), 'x'));
    EXPECT_EQ(_noch_zu_schreiben(ordner, m), soll) << teil.value_or(-1);
  }
  ablegen(ordner / p.name, p.inhalt());
  ASSERT_TRUE(asr_integrity::record_verified(ordner / p.name, p.size, p.sha256, _receipt_root()));
  EXPECT_EQ(_noch_zu_schreiben(ordner, m), 0);
  EXPECT_EQ(_model_bytes(_ct2_manifest(models_catalog::get("de"))), 4650);
}

TEST(CpuRegelnTest, RouteNames) {
  for (const char* gpu : {"whispercpp", "gpu", "cuda", "vulkan"}) EXPECT_EQ(_rechenweg(gpu), Rechenweg::Gpu);
  for (const char* cpu : {"faster-whisper", "cpu", "ct2"}) EXPECT_EQ(_rechenweg(cpu), Rechenweg::Cpu);
  for (const char* fremd : {"tpu", "GPU", ""}) {
    try {
      _rechenweg(fremd);
      ADD_FAILURE() << fremd;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(e.what(), "Unbekannter Rechenweg: '" + std::string(fremd) + "'");
    }
  }
}

}  // namespace
}  // namespace quorvel::model_manager
