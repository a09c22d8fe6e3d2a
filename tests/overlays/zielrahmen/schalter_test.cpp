#include "overlays/zielrahmen/schalter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "core/config_appdata.h"
#include "data_folders.h"

namespace quorvel::zielrahmen {
namespace {

struct Fall {
  const char* name;
  std::optional<std::string> datei;  // none: no settings file
  bool an;
  std::string akzent;
  bool reduziert;
};

class ZielrahmenSchalter : public quorvel::testing::DataFolderTest, public ::testing::WithParamInterface<Fall> {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    config::config_path_neu_bestimmen();
  }
};

TEST_P(ZielrahmenSchalter, ReadsEachKeyFreshWithSafeDefaults) {
  const Fall& fall = GetParam();
  if (fall.datei) std::ofstream(config::CONFIG_PATH(), std::ios::binary) << *fall.datei;
  EXPECT_EQ(zielrahmen_an(), fall.an);
  EXPECT_EQ(intern::akzent_aus_config(), fall.akzent);
  EXPECT_EQ(intern::reduzierte_bewegung(), fall.reduziert);
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, ZielrahmenSchalter,
    ::testing::Values(
        Fall{"keine_datei", std::nullopt, true, "#1B4DFF", false},
        Fall{"kein_json", "zielrahmen_leuchten = false", true, "#1B4DFF", false},
        Fall{"liste", R"([{"zielrahmen_leuchten": false, "reduced_motion": true}])", true, "#1B4DFF", false},
        Fall{"kein_utf8", "{\"accent\": \"#ff0000\xff\", \"zielrahmen_leuchten\": false}", true, "#1B4DFF", false},
        Fall{"bom", "\xEF\xBB\xBF{\"zielrahmen_leuchten\": false}", true, "#1B4DFF", false},
        Fall{"aus", R"({"zielrahmen_leuchten": false, "reduced_motion": true})", false, "#1B4DFF", true},
        Fall{"null_und_leer", R"({"zielrahmen_leuchten": null, "accent": "", "reduced_motion": 0})", false,
             "#1B4DFF", false},
        Fall{"null_akzent", R"({"zielrahmen_leuchten": 0, "accent": null})", false, "#1B4DFF", false},
        Fall{"blanks", R"({"accent": "  #00FF00 \n", "reduced_motion": "ja"})", true, "#00FF00", true},
        Fall{"kein_farbwort", R"({"accent": "tomato"})", true, "tomato", false}),
    [](const auto& info) { return std::string(info.param.name); });

class ZielrahmenWunsch : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    config::config_path_neu_bestimmen();
  }
  void TearDown() override {
    intern::setze_wunsch_test(std::nullopt);
    DataFolderTest::TearDown();
  }
};

TEST_F(ZielrahmenWunsch, ProbeOverrideAnswersInsteadOfTheFileUntilCleared) {
  std::ofstream(config::CONFIG_PATH(), std::ios::binary) << R"({"zielrahmen_leuchten": false})";
  intern::setze_wunsch_test(true);
  EXPECT_TRUE(zielrahmen_an());
  std::ofstream(config::CONFIG_PATH(), std::ios::binary) << R"({"zielrahmen_leuchten": true})";
  intern::setze_wunsch_test(false);
  EXPECT_FALSE(zielrahmen_an());
  intern::setze_wunsch_test(std::nullopt);
  EXPECT_TRUE(zielrahmen_an());
}

}  // namespace
}  // namespace quorvel::zielrahmen
