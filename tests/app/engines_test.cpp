#include "app/engines.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app_test_support.h"

namespace quorvel::start {
namespace {

class EnginesTest : public testing::StartTest {};

struct ParakeetEngine {
  const char* typname() const { return "ParakeetEngine"; }
};
struct Unbeteiligt {};

TEST_F(EnginesTest, OnlyParakeetAndQwenIgnoreTemperature) {
  EXPECT_TRUE(rechnet_ohne_temperatur("ParakeetEngine"));
  EXPECT_TRUE(rechnet_ohne_temperatur("QwenEngine"));
  for (const char* name : {"WhisperCppEngine", "WhisperEngine", "ParakeetEngineWrapper", ""}) {
    EXPECT_FALSE(rechnet_ohne_temperatur(std::string_view(name))) << name;
  }
  EXPECT_TRUE(rechnet_ohne_temperatur(ParakeetEngine{}));
  EXPECT_FALSE(rechnet_ohne_temperatur(Unbeteiligt{}));
}

TEST_F(EnginesTest, AParakeetChoiceSurvivesOnlyConfirmedAndPresent) {
  int gefragt = 0;
  bool bereit = true;
  nachbarn::alle().parakeet.ist_bereit = [&] {
    ++gefragt;
    return bereit;
  };
  auto fall = [](nachbarn::Json daten) {
    auto objekt = std::make_shared<nachbarn::Json>(std::move(daten));
    return std::pair{objekt, config::ObjektQuelle(*objekt)};
  };
  EXPECT_TRUE(parakeet_paket_da(fall({{"backend", "parakeet"}, {"parakeet_bestaetigt", true}}).second));
  EXPECT_EQ(gefragt, 1);
  EXPECT_FALSE(parakeet_paket_da(fall({{"backend", "parakeet"}, {"parakeet_bestaetigt", false}}).second));
  EXPECT_EQ(gefragt, 1);
  for (auto backend : {nachbarn::Json("whispercpp"), nachbarn::Json("Parakeet"), nachbarn::Json(""),
                       nachbarn::Json(nullptr)}) {
    EXPECT_FALSE(parakeet_paket_da(fall({{"backend", backend}, {"parakeet_bestaetigt", true}}).second));
  }
  nachbarn::alle().parakeet.ist_bereit = []() -> bool { throw std::runtime_error("kaputt"); };
  EXPECT_FALSE(parakeet_paket_da(fall({{"backend", "parakeet"}, {"parakeet_bestaetigt", true}}).second));
}

TEST_F(EnginesTest, WithoutProvisioningThePathsAreEmpty) {
  EXPECT_EQ(parakeet_pfade(), (std::pair<std::string, std::string>{"", ""}));
  nachbarn::alle().parakeet.modell_dir = [] { return std::string("/m"); };
  nachbarn::alle().parakeet.laufzeit_dir = [] { return std::string("/l"); };
  EXPECT_EQ(parakeet_pfade(), (std::pair<std::string, std::string>{"/m", "/l"}));
}

}  // namespace
}  // namespace quorvel::start
