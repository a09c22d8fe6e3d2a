#include "models/asr_policy.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <regex>

#include "data_folders.h"
#include "ladbare_pins.h"
#include "core/json_text.h"
#include "core/sha256.h"
#include "models/model_manager.h"

namespace quorvel::asr_policy {
namespace {

using Json = nlohmann::ordered_json;

class AsrWahl : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    const std::filesystem::path assets = std::filesystem::path(QUORVEL_TEST_SOURCE_ROOT) / "assets";
    models_catalog::laden({testing::ladbare_pins_datei(assets / "model_pins.json", work()), assets / "catalog.json"});
  }
  void TearDown() override {
    models_catalog::laden();
    _set_neues_pelko_for_tests(false);
    set_laufzeitquellen({});
    set_measurement_key({});
    DataFolderTest::TearDown();
  }
};

// Settings on the catalogue's choice that may be offered the update.
Json angebot(Json mehr = Json::object()) {
  Json s = {{"asr_profile", "full_v3"}, {"backend", "whispercpp"}, {"language", "de"}};
  s.update(mehr);
  return s;
}

std::vector<std::string> schluessel(const Json& patch) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : patch.items()) keys.push_back(k);
  return keys;
}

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

TEST_F(AsrWahl, ModelName) {
  const std::pair<Json, std::string> faelle[] = {
      {Json::object(), "large-v3"},
      {{{"asr_profile", "legacy"}}, "large-v3-turbo"},
      {{{"model", "jemand/eigen"}, {"model_size", "small"}}, "jemand/eigen"},
      {{{"model_size", " small "}, {"backend", "parakeet"}}, "small"},
      {{{"backend", "parakeet"}, {"whispercpp_model", "/x.bin"}}, "parakeet"},
      {{{"whispercpp_model", "  "}}, "  "},  // untrimmed, unlike the model file
      {{{"whispercpp_model", false}}, "large-v3"},
      {{{"language", "en-US"}}, "qwen3-asr-1.7b"},
  };
  for (const auto& [daten, name] : faelle) {
    config::ObjektQuelle cfg(daten);
    EXPECT_EQ(model_name(cfg), name) << daten.dump();
  }
}

TEST_F(AsrWahl, UpgradeOfferedOnlyOnTheCatalogueOutsideEnglishAndParakeet) {
  const std::pair<Json, bool> faelle[] = {
      {angebot(), true},
      {angebot({{"language", "en-US"}}), false},
      {angebot({{"language", "EN"}}), false},
      {angebot({{"language", ""}}), true},
      {angebot({{"language", "auto"}}), true},
      {angebot({{"language", "de-AT"}}), true},
      {angebot({{"backend", "parakeet"}}), false},
      {angebot({{"model", "jemand/eigen"}}), false},
      {angebot({{"model_size", "small"}}), false},
      {Json{{"language", "fr"}}, true},  // no backend: the GPU engine is meant
  };
  for (const auto& [daten, erlaubt] : faelle) {
    config::ObjektQuelle cfg(daten);
    EXPECT_EQ(upgrade_allowed(cfg), erlaubt) << daten.dump();
    EXPECT_FALSE(auto_upgrade_allowed(cfg)) << "this release never upgrades by itself";
  }
  _set_neues_pelko_for_tests(true);
  const Json frei = angebot(), aufgeschoben = angebot({{"asr_auto_upgrade_deferred", true}});
  EXPECT_TRUE(auto_upgrade_allowed(config::ObjektQuelle(frei)));
  EXPECT_FALSE(auto_upgrade_allowed(config::ObjektQuelle(aufgeschoben)));
}

TEST_F(AsrWahl, ReturnPatchIsDueOnceAndOnlyForOfferedFullSetUps) {
  const Json keine[] = {
      angebot({{"asr_profile", "legacy"}}),
      angebot({{"language", "en"}}),
      angebot({{"backend", "parakeet"}}),
      angebot({{"asr_rueckkehr", RUECKKEHR_ID}}),
  };
  for (const Json& daten : keine) EXPECT_FALSE(rueckkehr_patch(config::ObjektQuelle(daten))) << daten.dump();

  const std::vector<std::string> frisch = {
      "asr_profile",   "asr_measurement_key", "model",         "model_size",   "beam_size",
      "compute_type",  "t_fenster_s",         "t_laden_s",     "perf_klasse",  "bench_status",
      "measured_rtf",  "modellstufe_ms_je_100z", "modellstufe_mess_status"};
  for (const Json& vorher : {Json::object(), Json("kaputt"), Json{{"asr_profile", "full_v3"}, {"model", "m"}}}) {
    const Json daten = angebot({{"asr_previous", vorher}});
    auto patch = rueckkehr_patch(config::ObjektQuelle(daten));
    ASSERT_TRUE(patch) << vorher.dump();
    EXPECT_EQ(schluessel(*patch), frisch);
    EXPECT_EQ((*patch)["asr_profile"], LEGACY);
    EXPECT_TRUE((*patch)["t_fenster_s"].is_number_float());
  }
  const Json gespeichert = angebot({{"asr_previous", {{"fremd", 1}, {"model", "turbo"}, {"asr_profile", "legacy"}}}});
  auto patch = rueckkehr_patch(config::ObjektQuelle(gespeichert));
  ASSERT_TRUE(patch);
  EXPECT_EQ(patch->dump(), R"({"asr_profile":"legacy","model":"turbo"})") << "in the order of the snapshot keys";

  _set_neues_pelko_for_tests(true);
  EXPECT_FALSE(rueckkehr_patch(config::ObjektQuelle(gespeichert)));
}

TEST_F(AsrWahl, ActivationPatchAndSnapshotAreFreshCopies) {
  const Json leer = Json::object();
  config::ObjektQuelle cfg(leer);
  Patch erste = activation_patch(cfg);
  EXPECT_EQ(erste.dump(),
            R"({"asr_profile":"full_v3","asr_upgrade_approved":"whisper-large-v3-v1","asr_measurement_key":"",)"
            R"("model":"","model_size":"","beam_size":5,"compute_type":"int8","t_fenster_s":0.0,"t_laden_s":0.0,)"
            R"("perf_klasse":"","bench_status":"","measured_rtf":0.0,"modellstufe_ms_je_100z":0.0,)"
            R"("modellstufe_mess_status":""})");
  erste["model"] = "geaendert";
  EXPECT_EQ(activation_patch(cfg)["model"], "");

  const Json daten = {{"model", "m"}, {"beam_size", 3}, {"fremd", true}};
  Patch bild = snapshot(config::ObjektQuelle(daten));
  EXPECT_EQ(schluessel(bild), std::vector<std::string>(SNAPSHOT_KEYS.begin(), SNAPSHOT_KEYS.end()));
  EXPECT_EQ(bild["model"], "m");
  EXPECT_EQ(bild["beam_size"], 3);
  EXPECT_TRUE(bild["asr_profile"].is_null());
}

TEST_F(AsrWahl, MeasurementKeyTextIsThePythonForm) {
  // An expert GGML file leaves the pinned runtime, so the identity is empty.
  const Json daten = angebot({{"whispercpp_model", "/m/\u00e4.bin"}, {"beam_size", 5.0}, {"cpu_threads", nullptr}});
  const auto& e = models_catalog::get("de", FULL);
  const std::string text = R"(["whisper-large-v3", ")" + e.ggml_sha256 + R"(", ")" + e.ct2_revision.value_or("") +
                           R"(", "whispercpp", "", "int8", "", null, 5.0, "", "/m/\u00e4.bin", "", []])";
  EXPECT_EQ(measurement_key(config::ObjektQuelle(daten)), sha256::hex(text));
}

TEST_F(AsrWahl, MeasurementKeyFollowsEverythingThatDecidesSpeed) {
  set_laufzeitquellen({.pinned_runtime_info = [](const std::string& v) {
                         return Json{{"runtime_id", "whisper-" + v}, {"sha256", std::string(64, 'a')}};
                       },
                       .whisper_version = [] { return std::string("1.9.1"); },
                       .ggml_version = {}});
  const Json basis = angebot({{"engine_variant", "vulkan"}});
  auto key = [](const Json& d) { return measurement_key(config::ObjektQuelle(d)); };
  const std::string k = key(basis);
  EXPECT_TRUE(std::regex_match(k, std::regex("[0-9a-f]{64}")));

  Json rueckwaerts = Json::object();
  for (const auto& key_name : {"engine_variant", "language", "backend", "asr_profile"}) rueckwaerts[key_name] = basis[key_name];
  const Json gleich[] = {rueckwaerts, angebot({{"engine_variant", "vulkan"}, {"model", "turbo"}})};
  for (const Json& d : gleich) EXPECT_EQ(key(d), k) << d.dump();

  const Json anders[] = {
      {{"backend", "parakeet"}},
      {{"engine_variant", "cuda"}},
      {{"compute_type", "float16"}},
      {{"cpu_threads", 4}},
      {{"beam_size", 5.0}},
      {{"model_size", "large-v3"}},
      {{"whispercpp_model", "/eigen.bin"}},
      {{"model", "jemand/eigen"}},
      {{"language", "en"}},
  };
  for (const Json& d : anders) {
    Json s = basis;
    s.update(d);
    EXPECT_NE(key(s), k) << d.dump();
  }

  // The pinned runtime's archive enters the key while it is in force.
  set_laufzeitquellen({.pinned_runtime_info = [](const std::string& v) {
                         return Json{{"runtime_id", "whisper-" + v}, {"sha256", std::string(64, 'b')}};
                       },
                       .whisper_version = {},
                       .ggml_version = {}});
  EXPECT_NE(key(basis), k);
  set_laufzeitquellen({.pinned_runtime_info = [](const std::string&) -> Json { throw std::runtime_error("x"); },
                       .whisper_version = {},
                       .ggml_version = {}});
  const std::string unlesbar = key(basis);
  EXPECT_NE(unlesbar, k);
  EXPECT_EQ(_measurement_runtime(config::ObjektQuelle(basis)), Json::array({"runtime-unavailable", "vulkan"}));
  const Json eigenes_programm = angebot({{"engine_variant", "vulkan"}, {"whispercpp_exe", "/srv"}});
  EXPECT_EQ(_measurement_runtime(config::ObjektQuelle(eigenes_programm)), Json::array());

  // The CPU engine's component versions enter the key, looked up once.
  const Json cpu = angebot({{"backend", CPU_BACKEND}});
  int gefragt = 0;
  set_laufzeitquellen({.pinned_runtime_info = {},
                       .whisper_version = [&gefragt] { ++gefragt; return std::string("1.9.1"); },
                       .ggml_version = {}});
  const std::string mit = key(cpu);
  key(cpu);
  EXPECT_EQ(gefragt, 1);
  const Json versionen = _cpu_runtime_versions();
  ASSERT_EQ(versionen.size(), 4u);
  EXPECT_EQ(versionen[0], Json::array({"libwhisper", "1.9.1"}));
  EXPECT_EQ(versionen[1], Json::array({"ggml", "missing"}));
  set_laufzeitquellen({});
  EXPECT_NE(key(cpu), mit);
}

TEST_F(AsrWahl, StartFixUpResetsMeasurementsOfAnotherSetUp) {
  set_measurement_key([](const Json& s) { return measurement_key(config::ObjektQuelle(s)); });
  Json merged = angebot({{"t_fenster_s", 1.5}, {"perf_klasse", "schnell"}, {"asr_measurement_key", "alt"}});
  initialize(Json{{"asr_profile", "full_v3"}}, merged);
  EXPECT_EQ(merged["t_fenster_s"], 0.0);
  EXPECT_EQ(merged["perf_klasse"], "");
  EXPECT_EQ(merged["asr_measurement_key"], "alt");

  merged["t_fenster_s"] = 1.5;
  merged["asr_measurement_key"] = measurement_key(config::ObjektQuelle(merged));
  initialize(Json{{"asr_profile", "full_v3"}}, merged);
  EXPECT_EQ(merged["t_fenster_s"], 1.5);
}

TEST_F(AsrWahl, PerfPathNamesTheKey) {
  const Json a = angebot(), b = angebot({{"beam_size", 3}});
  const auto pfad = perf_path(config::ObjektQuelle(a));
  EXPECT_EQ(pfad.filename(), "perf-asr-" + measurement_key(config::ObjektQuelle(a)) + ".json");
  EXPECT_EQ(pfad.parent_path().filename(), "Quorvel");
  EXPECT_NE(perf_path(config::ObjektQuelle(b)), pfad);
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
