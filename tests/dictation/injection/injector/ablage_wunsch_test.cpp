#include "dictation/injection/injector/ablage_wunsch.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/config_appdata.h"
#include "data_folders.h"

namespace quorvel::injector {
namespace {

struct WunschFall {
  const char* name;
  std::optional<std::string> datei;  // none: no settings file
  bool an;
};

class AblageWunschTest : public quorvel::testing::DataFolderTest,
                         public ::testing::WithParamInterface<WunschFall> {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    config::config_path_neu_bestimmen();
  }
};

TEST_P(AblageWunschTest, OnlyAReadableTrueValueOrdersTheCopy) {
  const WunschFall& fall = GetParam();
  if (fall.datei) std::ofstream(config::CONFIG_PATH(), std::ios::binary) << *fall.datei;
  EXPECT_EQ(diktat_in_ablage(), fall.an);
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, AblageWunschTest,
    ::testing::Values(WunschFall{"keine_datei", std::nullopt, false},
                      WunschFall{"schluessel_fehlt", R"({"auto_enter": true})", false},
                      WunschFall{"wahr", R"({"diktat_in_zwischenablage": true})", true},
                      WunschFall{"falsch", R"({"diktat_in_zwischenablage": false})", false},
                      WunschFall{"text_der_nein_sagt", R"({"diktat_in_zwischenablage": "nein"})", true},
                      WunschFall{"leerer_text", R"({"diktat_in_zwischenablage": ""})", false},
                      WunschFall{"null", R"({"diktat_in_zwischenablage": 0})", false},
                      WunschFall{"zahl", R"({"diktat_in_zwischenablage": 2})", true},
                      WunschFall{"liste_oben", R"([{"diktat_in_zwischenablage": true}])", false},
                      WunschFall{"kaputt", R"({"diktat_in_zwischenablage": tru)", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AblageWunschTest, TheTestOverrideAnswersWithoutReadingTheFile) {
  std::ofstream(config::CONFIG_PATH(), std::ios::binary) << R"({"diktat_in_zwischenablage": true})";
  setze_ablage_wunsch_test(false);
  EXPECT_FALSE(diktat_in_ablage());
  setze_ablage_wunsch_test(std::nullopt);
  EXPECT_TRUE(diktat_in_ablage());
}

}  // namespace
}  // namespace quorvel::injector
