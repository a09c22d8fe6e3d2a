#include "app/engines/engines.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app_test_support.h"
#include "config_folder.h"
#include "core/atomic_file.h"
#include "core/config.h"

namespace quorvel::start {
namespace {

class EnginesTest : public testing::StartTest {};

struct ParakeetEngine {
  const char* typname() const { return "ParakeetEngine"; }
};
struct Unbeteiligt {};

TEST_F(EnginesTest, OnlyParakeetAndQwenIgnoreTemperature) {
  EXPECT_TRUE(app_engines::rechnet_ohne_temperatur("ParakeetEngine"));
  EXPECT_TRUE(app_engines::rechnet_ohne_temperatur("QwenEngine"));
  for (const char* name : {"WhisperCppEngine", "WhisperEngine", "ParakeetEngineWrapper", ""}) {
    EXPECT_FALSE(app_engines::rechnet_ohne_temperatur(std::string_view(name))) << name;
  }
  EXPECT_TRUE(app_engines::rechnet_ohne_temperatur(ParakeetEngine{}));
  EXPECT_FALSE(app_engines::rechnet_ohne_temperatur(Unbeteiligt{}));
}

TEST_F(EnginesTest, AParakeetChoiceSurvivesOnlyConfirmedAndPresent) {
  int gefragt = 0;
  bool bereit = true;
  verdrahtung::nachbarn::alle().parakeet.ist_bereit = [&] {
    ++gefragt;
    return bereit;
  };
  auto fall = [](verdrahtung::nachbarn::Json daten) {
    auto objekt = std::make_shared<verdrahtung::nachbarn::Json>(std::move(daten));
    return std::pair{objekt, config::ObjektQuelle(*objekt)};
  };
  EXPECT_TRUE(app_engines::parakeet_paket_da(fall({{"backend", "parakeet"}, {"parakeet_bestaetigt", true}}).second));
  EXPECT_EQ(gefragt, 1);
  EXPECT_FALSE(app_engines::parakeet_paket_da(fall({{"backend", "parakeet"}, {"parakeet_bestaetigt", false}}).second));
  EXPECT_EQ(gefragt, 1);
  for (auto backend : {verdrahtung::nachbarn::Json("whispercpp"), verdrahtung::nachbarn::Json("Parakeet"), verdrahtung::nachbarn::Json(""),
                       verdrahtung::nachbarn::Json(nullptr)}) {
    EXPECT_FALSE(app_engines::parakeet_paket_da(fall({{"backend", backend}, {"parakeet_bestaetigt", true}}).second));
  }
  verdrahtung::nachbarn::alle().parakeet.ist_bereit = []() -> bool { throw std::runtime_error("kaputt"); };
  EXPECT_FALSE(app_engines::parakeet_paket_da(fall({{"backend", "parakeet"}, {"parakeet_bestaetigt", true}}).second));
}

TEST_F(EnginesTest, WithoutProvisioningThePathsAreEmpty) {
  EXPECT_EQ(app_engines::parakeet_pfade(), (std::pair<std::string, std::string>{"", ""}));
  verdrahtung::nachbarn::alle().parakeet.modell_dir = [] { return std::string("/m"); };
  verdrahtung::nachbarn::alle().parakeet.laufzeit_dir = [] { return std::string("/l"); };
  EXPECT_EQ(app_engines::parakeet_pfade(), (std::pair<std::string, std::string>{"/m", "/l"}));
}

TEST_F(EnginesTest, TheCheckedSaveProvesEveryKeyFromDisk) {
  config::Config cfg(verdrahtung::nachbarn::Json{{"language", "de"}});
  cfg.set("asr_runtime_variant", "cuda");  // kept in the device file
  EXPECT_NO_THROW(app_engines::_asr_save_checked(cfg, verdrahtung::nachbarn::Json::object()));
  EXPECT_NO_THROW(app_engines::_asr_save_checked(cfg, {{"asr_runtime_variant", "cuda"}, {"language", "de"}, {"fehlt", nullptr}}));
  EXPECT_THROW(app_engines::_asr_save_checked(cfg, {{"asr_runtime_variant", "vulkan"}}), app_engines::ModellstandNichtGespeichert);
  try {
    app_engines::_asr_save_checked(cfg, {{"fehlt", 1}});
    ADD_FAILURE() << "a missing key arrived";
  } catch (const app_engines::ModellstandNichtGespeichert& e) {
    EXPECT_STREQ(e.what(), "Modellstand wurde nicht gespeichert");
  }

  testing::platte_voll();
  cfg.set("language", "fr");
  try {
    app_engines::_asr_save_checked(cfg, {{"language", "fr"}});
    ADD_FAILURE() << "a save that failed passed";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), std::errc::no_space_on_device) << "the save's own failure, not a wrong value";
  }
  atomic_file::set_fault_injector({});
}

TEST_F(EnginesTest, EngineLanguage) {
  const std::pair<verdrahtung::nachbarn::Json, const char*> faelle[] = {
      {verdrahtung::nachbarn::Json::object(), "de"}, {{{"language", ""}}, "de"}, {{{"language", "fr-CA"}}, "fr-CA"}};
  for (const auto& [daten, sprache] : faelle) {
    config::ObjektQuelle cfg(daten);
    EXPECT_EQ(app_engines::_engine_language(cfg), sprache) << daten.dump();
  }
}

}  // namespace
}  // namespace quorvel::start
