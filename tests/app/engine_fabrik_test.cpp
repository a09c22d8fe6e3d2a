#include "app/engines/engine_fabrik.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>

#include "models/asr_policy.h"
#include "app/engines/engines.h"
#include "app_test_support.h"
#include "log_fang.h"
#include "test_engine.h"
#include "core/logging.h"
#include "core/paths.h"
#include "core/paths_shared.h"
#include "dictation/engines/cpu_engine/transcriber.h"
#include "dictation/engines/dienste.h"
#include "dictation/engines/parakeet/engine.h"
#include "dictation/engines/parakeet/runner.h"
#include "dictation/engines/qwen_engine/engine.h"
#include "dictation/engines/whispercpp/engine.h"
#include "models/downloader/fehler.h"
#include "models/model_manager.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;

// Installed programs as the engine set-ups would report them; every call
// of the server lookup is recorded.
class EngineFabrik : public testing::StartTest {
 protected:
  void SetUp() override {
    StartTest::SetUp();
    engines::dienste_zuruecksetzen();
    testing::katalog_laden();
    q.server_exe_path = [this](const std::string& variante, bool gepinnt) {
      gefragt.push_back(variante + (gepinnt ? "/gepinnt" : ""));
      if (gepinnt && !beschreibung_da) throw downloader::DownloadError("fehlt");
      return "/engine/" + variante + (gepinnt ? "/pinned" : "") + "/whisper-server";
    };
    q.qwen_dateien = [](const std::string& v) { return app_engines::QwenDateien{"/qwen/" + v + "/llama-server", "/qwen/m", "/qwen/p"}; };
    q.parakeet_ordner = [] { return std::pair<std::string, std::string>{"/pk/m", "/pk/r"}; };
    q.lader_tauglich = [this] { return lader_ok; };
    q.entwicklungs_server = [this] { return eigenbau; };
  }
  void TearDown() override {
    engines::dienste_zuruecksetzen();
    paths::set_frozen_for_tests(std::nullopt);
    StartTest::TearDown();
  }

  std::unique_ptr<recogniser::Recogniser> bauen(const Json& daten) {
    config::ObjektQuelle cfg(daten);
    return build_engine(cfg, q);
  }
  app_engines::EngineIdentitaet identitaet(const Json& daten) {
    config::ObjektQuelle cfg(daten);
    return _engine_identity(cfg, q);
  }
  template <class E>
  std::unique_ptr<E> bauen_als(const Json& daten) {
    auto e = bauen(daten);
    if (!dynamic_cast<E*>(e.get())) throw std::runtime_error("eine andere Engine: " + e->kind());
    return std::unique_ptr<E>(static_cast<E*>(e.release()));
  }

  app_engines::EngineQuellen q;
  std::vector<std::string> gefragt;
  bool beschreibung_da = true;
  bool lader_ok = true;
  std::filesystem::path eigenbau = "/gibt/es/nicht/whisper-server";
};

TEST_F(EngineFabrik, EnglishGoesToQwenUnlessParakeetOrAHandSetModel) {
  const std::pair<Json, const char*> faelle[] = {
      {{{"language", "en-US"}, {"backend", "whispercpp"}}, "QwenEngine"},
      {{{"language", "EN"}, {"backend", "whispercpp"}}, "QwenEngine"},
      {{{"language", "en"}, {"backend", "faster-whisper"}}, "QwenEngine"},
      {{{"language", "en"}, {"backend", "parakeet"}}, "ParakeetEngine"},
      {{{"language", "en"}, {"backend", "whispercpp"}, {"whispercpp_model", "/m/eigen.bin"}}, "WhisperCppEngine"},
      {{{"language", "en"}, {"backend", "faster-whisper"}, {"model", "jemand/eigenes-modell"}}, "WhisperEngine"},
      {{{"language", "english"}, {"backend", "whispercpp"}}, "WhisperCppEngine"},
      {{{"backend", "whispercpp"}}, "WhisperCppEngine"},
      {Json::object(), "WhisperCppEngine"},
      {{{"backend", "parakeet"}}, "ParakeetEngine"},
      {{{"backend", "faster-whisper"}}, "WhisperEngine"},
      {{{"backend", "cpu"}}, "WhisperEngine"},
  };
  for (const auto& [daten, art] : faelle) {
    EXPECT_EQ(bauen(daten)->kind(), art) << daten.dump();
  }
  // A standing old default model is no hand-set one.
  Json alt = {{"language", "en"}, {"model", "large-v3-turbo"}};
  config::ObjektQuelle cfg(alt);
  EXPECT_TRUE(app_engines::_qwen_aktiv(cfg));
  EXPECT_EQ(app_engines::_ct2_is_expert_override(cfg), "");
  Json eigen = {{"language", "en"}, {"model", "jemand/eigenes-modell"}};
  config::ObjektQuelle eigen_cfg(eigen);
  EXPECT_EQ(app_engines::_ct2_is_expert_override(eigen_cfg), "jemand/eigenes-modell");
  EXPECT_EQ(app_engines::_resolve_ct2_model(eigen_cfg), "jemand/eigenes-modell");
}

// Without downloadable Qwen files the shipped catalogue serves English with
// Whisper, and the factory builds the Whisper engine that loads it.
TEST_F(EngineFabrik, WithoutDownloadableQwenFilesEnglishRunsOnWhisper) {
  testing::gelieferten_katalog_laden();
  const std::pair<Json, const char*> faelle[] = {
      {{{"language", "en-US"}, {"backend", "whispercpp"}}, "WhisperCppEngine"},
      {{{"language", "en"}, {"backend", "faster-whisper"}}, "WhisperEngine"},
      {{{"language", "en"}, {"backend", "whispercpp"}, {"asr_profile", "legacy"}}, "WhisperCppEngine"},
  };
  for (const auto& [daten, art] : faelle) {
    config::ObjektQuelle cfg(daten);
    EXPECT_FALSE(app_engines::_qwen_aktiv(cfg)) << daten.dump();
    EXPECT_EQ(bauen(daten)->kind(), art) << daten.dump();
  }
  testing::katalog_laden();
}

TEST_F(EngineFabrik, SettingsReachEachEngine) {
  auto qwen = bauen_als<qwen_engine::QwenEngine>({{"language", "en-GB"}, {"cpu_threads", 3}, {"beam_size", 2}});
  EXPECT_EQ(qwen->exe(), "/qwen/vulkan/llama-server");
  EXPECT_EQ(qwen->model(), "/qwen/m");
  EXPECT_EQ(qwen->mmproj(), "/qwen/p");
  EXPECT_EQ(qwen->language(), "en");
  EXPECT_EQ(qwen->threads(), 3);
  EXPECT_EQ(qwen->beam_size(), 2);
  EXPECT_EQ(qwen->variant(), "vulkan");

  auto gpu = bauen_als<whispercpp::WhisperCppEngine>({{"language", "fr"}, {"cpu_threads", 6}, {"beam_size", 4}, {"whispercpp_model", " /m/eigen.bin "}});
  EXPECT_EQ(gpu->model(), "/m/eigen.bin");
  EXPECT_EQ(gpu->language(), "fr");
  EXPECT_EQ(gpu->threads(), 6);
  EXPECT_EQ(gpu->beam_size(), 4);

  auto pk = bauen_als<parakeet::ParakeetEngine>({{"backend", "parakeet"}, {"language", ""}, {"cpu_threads", 2}});
  EXPECT_EQ(pk->modell_dir(), "/pk/m");
  EXPECT_EQ(pk->laufzeit_dir(), "/pk/r");
  EXPECT_EQ(pk->language(), "de");
  EXPECT_EQ(pk->cpu_threads(), std::optional<int>(2));
  EXPECT_EQ(pk->beam_size(), 5);

  auto cpu = bauen_als<transcriber::WhisperEngine>({{"backend", "faster-whisper"}, {"model_size", "small"}, {"compute_type", "float32"}, {"cpu_threads", 5}});
  EXPECT_EQ(cpu->model_name(), "small");
  EXPECT_EQ(cpu->compute_type(), "float32");
  EXPECT_EQ(cpu->cpu_threads(), std::optional<int>(5));
  EXPECT_EQ(cpu->download_root(), (paths::data_root() / "models").string());
}

TEST_F(EngineFabrik, ServerProgramOrder) {
  // German on the catalogue's full model is the pinned runtime's case.
  const Json gepinnt = {{"backend", "whispercpp"}, {"language", "de"}};
  const Json alt = {{"backend", "whispercpp"}, {"asr_profile", "legacy"}};
  auto exe = [&](Json daten) { return bauen_als<whispercpp::WhisperCppEngine>(daten)->exe(); };

  Json experte = gepinnt;
  experte["whispercpp_exe"] = "/eigen/whisper-server";
  EXPECT_EQ(exe(experte), "/eigen/whisper-server");
  EXPECT_TRUE(gefragt.empty());
  EXPECT_EQ(identitaet(experte)[3], "/eigen/whisper-server");

  Json cuda = gepinnt;
  cuda["asr_runtime_variant"] = "cuda";
  EXPECT_EQ(exe(cuda), "/engine/cuda/pinned/whisper-server");
  EXPECT_TRUE(bauen_als<whispercpp::WhisperCppEngine>(cuda)->require_own_server());
  EXPECT_EQ(exe(gepinnt), "/engine/vulkan/pinned/whisper-server");
  EXPECT_EQ(identitaet(gepinnt).back(), "") << "no stored variant: the identity keeps it empty";

  beschreibung_da = false;
  EXPECT_EQ(exe(gepinnt), (paths::data_root() / "whisper-pinned" / "unavailable" / "whisper-server").string());

  gefragt.clear();
  EXPECT_EQ(exe(alt), "/engine//whisper-server") << "a development run without a server of its own";
  std::filesystem::create_directories(work());
  eigenbau = work() / "whisper-server";
  std::ofstream(eigenbau) << "x";
  EXPECT_EQ(exe(alt), eigenbau.string());
  paths::set_frozen_for_tests(true);
  EXPECT_EQ(exe(alt), "/engine//whisper-server") << "the packaged build asks the provisioning only";
  EXPECT_EQ(gefragt, (std::vector<std::string>{"", ""}));
  EXPECT_FALSE(bauen_als<whispercpp::WhisperCppEngine>(alt)->require_own_server());
  EXPECT_EQ(identitaet(alt).back(), "legacy");
}

TEST_F(EngineFabrik, ThreadCountAndBeamWidthFromStoredValues) {
  auto zeilen = std::make_shared<testing::LogFang>();
  logging::get("engine").add_handler(zeilen);
  struct Fall {
    Json wert;
    int mit_tuning, ohne_tuning;
  };
  const Fall threads[] = {
      {nullptr, 8, 4}, {0, 8, 4},   {"", 8, 4},     {6.7, 6, 6},    {"6", 6, 6}, {" 6 ", 6, 6},
      {-2, 1, 1},      {"abc", 8, 4}, {"6.7", 8, 4}, {Json::array({1}), 8, 4},
  };
  for (const auto& f : threads) {
    Json daten = {{"cpu_threads", f.wert}};
    config::ObjektQuelle cfg(daten);
    engines::set_thread_count([] { return 8; });
    EXPECT_EQ(app_engines::_threads(cfg), f.mit_tuning) << f.wert.dump();
    engines::set_thread_count([]() -> int { throw std::runtime_error("kein Zugriff"); });
    EXPECT_EQ(app_engines::_threads(cfg), f.ohne_tuning) << f.wert.dump();
  }
  logging::get("engine").remove_handler(zeilen);
  EXPECT_EQ(zeilen->zeilen().size(), 6u) << "one line per reading of each of the three values that are no number";

  const std::pair<Json, int> beams[] = {{nullptr, 5}, {0, 5}, {"", 5}, {-3, 1}, {"abc", 5}, {3, 3}, {"4", 4}, {2.9, 2}};
  for (const auto& [wert, breite] : beams) {
    Json daten = {{"beam_size", wert}};
    config::ObjektQuelle cfg(daten);
    EXPECT_EQ(app_engines::_beam(cfg), breite) << wert.dump();
  }
  // Nothing unreadable stops the build.
  EXPECT_EQ(bauen_als<whispercpp::WhisperCppEngine>({{"cpu_threads", "abc"}, {"beam_size", "abc"}})->beam_size(), 5);
}

TEST_F(EngineFabrik, EnglishRuntimeVariant) {
  struct Fall {
    Json daten;
    std::optional<bool> lader;  // none: the check cannot run
    const char* variante;
    const char* backend;
  };
  const Fall faelle[] = {
      {{{"backend", "whispercpp"}}, true, "vulkan", "whispercpp"},
      {{{"backend", "whispercpp"}}, false, "cpu", "faster-whisper"},
      {{{"backend", "whispercpp"}}, std::nullopt, "vulkan", "whispercpp"},
      {{{"backend", "whispercpp"}, {"engine_variant", "cpu"}}, true, "cpu", "faster-whisper"},
      {{{"backend", "faster-whisper"}}, true, "cpu", "faster-whisper"},
  };
  for (const auto& f : faelle) {
    q.lader_tauglich = [l = f.lader] {
      if (!l) throw std::runtime_error("Lader nicht lesbar");
      return *l;
    };
    Json daten = f.daten;
    daten["language"] = "en";
    auto engine = bauen(daten);
    EXPECT_EQ(engine->variant(), f.variante) << daten.dump();
    EXPECT_EQ(app_engines::_backend_der_engine(*engine), f.backend) << daten.dump();
  }
}

TEST_F(EngineFabrik, BackendAndModelNameReadFromTheObject) {
  const std::tuple<Json, const char*, const char*> faelle[] = {
      {{{"backend", "parakeet"}}, "", "brimo"},
      {{{"backend", "whispercpp"}}, "whispercpp", "pelko"},
      {{{"backend", "faster-whisper"}}, "faster-whisper", "pelko"},
      {{{"language", "en"}}, "whispercpp", "pelko"},
  };
  for (const auto& [daten, backend, modell] : faelle) {
    auto engine = bauen(daten);
    EXPECT_EQ(app_engines::_backend_der_engine(*engine), backend) << daten.dump();
    EXPECT_EQ(app_engines::_modell_name_der_engine(*engine), modell) << daten.dump();
  }
  testing::TestEngine fremd("TestEngine");
  EXPECT_EQ(app_engines::_backend_der_engine(fremd), "");
  EXPECT_EQ(app_engines::_modell_name_der_engine(fremd), "");
}

TEST_F(EngineFabrik, OnlyWhatMakesTheEngineChangesItsIdentity) {
  struct Fall {
    Json vorher, nachher;
    bool gleich;
  };
  const Json gpu = {{"backend", "whispercpp"}, {"language", "de"}, {"beam_size", 5}};
  auto mit = [](Json j, const char* k, Json v) {
    j[k] = std::move(v);
    return j;
  };
  const Fall faelle[] = {
      {gpu, mit(gpu, "beam_size", 1), true},
      {gpu, mit(gpu, "language", "fr"), true},  // the full model serves both
      {gpu, mit(gpu, "cpu_threads", 3), false},
      {gpu, mit(gpu, "whispercpp_exe", "/eigen"), false},
      {mit(gpu, "asr_runtime_variant", "vulkan"), mit(gpu, "asr_runtime_variant", "cuda"), false},
      {mit(gpu, "language", "en"), mit(mit(gpu, "language", "en"), "engine_variant", "cpu"), false},
      {mit(gpu, "language", "en"), mit(mit(gpu, "language", "en"), "cpu_threads", 2), false},
      {{{"backend", "faster-whisper"}}, {{"backend", "faster-whisper"}, {"compute_type", "float32"}}, false},
      {{{"backend", "faster-whisper"}}, {{"backend", "faster-whisper"}, {"cpu_threads", 9}}, false},
      {{{"backend", "parakeet"}}, {{"backend", "parakeet"}, {"cpu_threads", 9}}, false},
      {{{"backend", "parakeet"}, {"language", "de"}}, {{"backend", "parakeet"}, {"language", "ja"}}, false},
      {{{"backend", "parakeet"}, {"language", "de"}}, {{"backend", "parakeet"}, {"language", "fr"}}, true},
  };
  for (const auto& f : faelle) {
    EXPECT_EQ(identitaet(f.vorher) == identitaet(f.nachher), f.gleich)
        << identitaet(f.vorher).dump() << " / " << identitaet(f.nachher).dump();
  }
  EXPECT_EQ(identitaet({{"backend", "parakeet"}}),
            Json::array({"parakeet", "/pk/m", "/pk/r", 4, true}));
  EXPECT_EQ(identitaet({{"language", "en"}}).at(0), "qwen");
  EXPECT_EQ(identitaet({{"backend", "faster-whisper"}}).at(0), "cpu");
}

TEST_F(EngineFabrik, BuildingLoadsNoOnnxRuntime) {
  app_engines::EngineQuellen vorgaben;  // the program's own defaults
  const bool vorher = parakeet::onnx_umgebung_da();
  for (const char* backend : {"whispercpp", "parakeet", "faster-whisper"}) {
    Json daten = {{"backend", backend}};
    config::ObjektQuelle cfg(daten);
    auto engine = build_engine(cfg, vorgaben);
    (void)_engine_identity(cfg, vorgaben);
    EXPECT_FALSE(engine->loaded()) << backend;
  }
  EXPECT_EQ(parakeet::onnx_umgebung_da(), vorher) << "only loading a Parakeet model brings ONNX Runtime up";
}

}  // namespace
}  // namespace quorvel::start
