#include "app/engine_fabrik.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "data_folders.h"
#include "dictation/engines/cpu_engine/transcriber.h"
#include "dictation/engines/parakeet/engine.h"
#include "dictation/engines/whispercpp/engine.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;
using EngineFabrik = testing::DataFolderTest;

TEST_F(EngineFabrik, OneEngineForEachBackendAndQwenFirst) {
  const std::pair<const char*, const char*> faelle[] = {
      {"whispercpp", "WhisperCppEngine"},
      {"parakeet", "ParakeetEngine"},
      {"faster-whisper", "WhisperEngine"},
      {"cpu", "WhisperEngine"},
  };
  for (const auto& [backend, art] : faelle) {
    Json daten = {{"backend", backend}, {"beam_size", 3}, {"cpu_threads", 2}};
    config::ObjektQuelle cfg(daten);
    EXPECT_EQ(build_engine(cfg)->kind(), art) << backend;
  }
  Json daten = {{"backend", "parakeet"}};
  config::ObjektQuelle cfg(daten);
  EngineQuellen q;
  q.qwen_aktiv = [] { return true; };
  EXPECT_EQ(build_engine(cfg, q)->kind(), "QwenEngine");
}

TEST_F(EngineFabrik, SettingsReachTheEngines) {
  Json parakeet = {{"backend", "parakeet"}, {"language", "en"}, {"beam_size", 3}, {"cpu_threads", 2}};
  config::ObjektQuelle p_cfg(parakeet);
  EngineQuellen q;
  q.parakeet_ordner = [] { return std::pair<std::string, std::string>{"/m", "/r"}; };
  auto p = build_engine(p_cfg, q);
  auto* pe = dynamic_cast<parakeet::ParakeetEngine*>(p.get());
  ASSERT_NE(pe, nullptr);
  EXPECT_EQ(pe->modell_dir(), "/m");
  EXPECT_EQ(pe->language(), "en");
  EXPECT_EQ(pe->cpu_threads(), std::optional<int>(2));
  EXPECT_EQ(pe->beam_size(), 3);

  Json cpu = {{"backend", "cpu"}, {"cpu_threads", 3}};
  config::ObjektQuelle c_cfg(cpu);
  auto c = build_engine(c_cfg);
  auto* we = dynamic_cast<transcriber::WhisperEngine*>(c.get());
  ASSERT_NE(we, nullptr);
  EXPECT_EQ(we->cpu_threads(), std::optional<int>(3));
  EXPECT_EQ(we->beam_size(), 5);  // the default when the settings hold none

  Json wcpp = {{"backend", "whispercpp"}, {"beam_size", 4}};
  config::ObjektQuelle w_cfg(wcpp);
  auto w = build_engine(w_cfg);
  auto* wce = dynamic_cast<whispercpp::WhisperCppEngine*>(w.get());
  ASSERT_NE(wce, nullptr);
  EXPECT_EQ(wce->beam_size(), 4);
}

}  // namespace
}  // namespace quorvel::start
