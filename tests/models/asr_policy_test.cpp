#include "models/asr_policy.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "data_folders.h"
#include "models/model_manager.h"

namespace quorvel::asr_policy {
namespace {

using Json = nlohmann::ordered_json;

class AsrWahl : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    const std::filesystem::path assets = std::filesystem::path(QUORVEL_TEST_SOURCE_ROOT) / "assets";
    models_catalog::laden({assets / "model_pins.json", assets / "catalog.json"});
  }
};

TEST_F(AsrWahl, ProfileExpertAndCatalogueChoice) {
  const std::string legacy_repo = models_catalog::katalog().LEGACY_CT2_ARTIFACTS.at(0).first;
  struct Fall {
    Json daten;
    const char* profil;
    bool experte, katalog;
  };
  const Fall faelle[] = {
      {Json::object(), FULL, false, true},
      {{{"model", "turbo"}}, LEGACY, false, true},
      {{{"model", " turbo"}}, FULL, false, true},  // only the profile compares the raw value
      {{{"model", legacy_repo}}, LEGACY, false, true},
      {{{"asr_profile", "Full_V3"}, {"model", "turbo"}}, LEGACY, false, true},
      {{{"asr_profile", "full_v3"}, {"model", "turbo"}}, FULL, false, true},
      {{{"model", "jemand/eigen"}}, FULL, true, false},
      {{{"whispercpp_model", "   "}}, FULL, false, true},
      {{{"whispercpp_model", "/eigen.bin"}}, FULL, false, false},
      {{{"model_size", "Large-v3"}}, FULL, false, false},
      {{{"model_size", " turbo "}}, FULL, false, true},
      {{{"model", false}, {"model_size", 0}}, FULL, false, true},
  };
  for (const auto& f : faelle) {
    config::ObjektQuelle cfg(f.daten);
    EXPECT_EQ(profile(cfg), f.profil) << f.daten.dump();
    EXPECT_EQ(expert_ct2(cfg), f.experte) << f.daten.dump();
    EXPECT_EQ(catalog_choice(cfg), f.katalog) << f.daten.dump();
  }
}

TEST_F(AsrWahl, ModelFilesAndPinnedRuntime) {
  struct Fall {
    Json daten;
    std::string cpu, gpu;
    bool gepinnt;
  };
  const std::string voll = model_manager::ggml_local_path("de", FULL);
  const std::string alt_de = model_manager::ggml_local_path("de", LEGACY);
  const Fall faelle[] = {
      {{{"backend", "whispercpp"}}, voll, voll, true},
      {{{"backend", "whispercpp"}, {"language", "auto"}}, voll, voll, true},
      {{{"backend", "whispercpp"}, {"asr_profile", "legacy"}}, alt_de, alt_de, false},
      {{{"backend", "whispercpp"}, {"language", "en-GB"}}, model_manager::ggml_local_path("en", LEGACY),
       model_manager::ggml_local_path("en", FULL), false},
      {{{"backend", "whispercpp"}, {"whispercpp_model", " /eigen.bin "}}, voll, "/eigen.bin", false},
      {{{"backend", "parakeet"}, {"model_size", "small"}}, "small", voll, false},
      {{{"backend", "whispercpp"}, {"model", "jemand/eigen "}}, "jemand/eigen ", voll, false},
      {Json::object(), voll, voll, false},  // a plain map has no backend
  };
  for (const auto& f : faelle) {
    config::ObjektQuelle cfg(f.daten);
    EXPECT_EQ(cpu_model(cfg), f.cpu) << f.daten.dump();
    EXPECT_EQ(gpu_model(cfg), f.gpu) << f.daten.dump();
    EXPECT_EQ(pinned_runtime(cfg), f.gepinnt) << f.daten.dump();
  }
  const Json englisch = {{"language", "en-GB"}};
  config::ObjektQuelle en(englisch);
  EXPECT_EQ(gpu_model(en), model_manager::ggml_local_path("en", FULL)) << "the Qwen3-ASR file";
  EXPECT_EQ(entry(en).engine, "qwen");
  const Json legacy = {{"asr_profile", "legacy"}};
  config::ObjektQuelle alt(legacy);
  EXPECT_EQ(entry(alt, true).model_id, "whisper-large-v3");
}

TEST_F(AsrWahl, RuntimeVariant) {
  const std::pair<Json, std::optional<std::string>> faelle[] = {
      {Json::object(), std::nullopt},
      {{{"engine_variant", ""}, {"asr_runtime_variant", "cuda"}}, "cuda"},
      {{{"engine_variant", "vulkan"}, {"asr_runtime_variant", "cuda"}}, "vulkan"},
      {{{"engine_variant", "metal"}, {"asr_runtime_variant", "cuda"}}, std::nullopt},
      {{{"asr_runtime_variant", "CUDA"}}, std::nullopt},
  };
  for (const auto& [daten, variante] : faelle) {
    config::ObjektQuelle cfg(daten);
    EXPECT_EQ(runtime_variant(cfg), variante) << daten.dump();
  }
}

}  // namespace
}  // namespace quorvel::asr_policy
