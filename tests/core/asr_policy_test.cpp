#include "core/asr_policy.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quorvel::asr_policy {
namespace {

using J = nlohmann::ordered_json;

class AsrPolicy : public ::testing::Test {
 protected:
  void TearDown() override { set_measurement_key({}); }
  J merged = J::parse(R"({"asr_profile": "legacy", "asr_measurement_key": "alt", "asr_activation_pending": {},
                          "t_fenster_s": 1.5, "perf_klasse": "schnell", "model": "m"})");
};

TEST_F(AsrPolicy, ProfilOhneGespeichertenWertIstLegacy) {
  merged["asr_profile"] = "full_v3";
  initialize(J{{"skin", "x"}}, merged);
  EXPECT_EQ(merged["asr_profile"], "legacy");
  merged["asr_profile"] = "full_v3";
  initialize(J::object(), merged);  // nothing stored: the default stays
  EXPECT_EQ(merged["asr_profile"], "full_v3");
  merged["asr_profile"] = "seltsam";
  initialize(J::object(), merged);
  EXPECT_EQ(merged["asr_profile"], "legacy");
}

TEST_F(AsrPolicy, MessungenEinerAnderenEinrichtung) {
  merged["asr_profile"] = "full_v3";
  set_measurement_key([](const J&) { return std::string("neu"); });
  initialize(J{{"asr_profile", "full_v3"}}, merged);
  EXPECT_EQ(merged["t_fenster_s"], 0.0);
  EXPECT_TRUE(merged["t_fenster_s"].is_number_float());
  EXPECT_EQ(merged["perf_klasse"], "");
  EXPECT_EQ(merged["modellstufe_mess_status"], "");
  EXPECT_EQ(merged["asr_measurement_key"], "alt");
  EXPECT_EQ(merged["model"], "m");
}

TEST_F(AsrPolicy, PassenderSchluesselBehaeltMessungen) {
  merged["asr_profile"] = "full_v3";
  set_measurement_key([](const J& s) { return s["asr_measurement_key"].get<std::string>(); });
  initialize(J{{"asr_profile", "full_v3"}}, merged);
  EXPECT_EQ(merged["t_fenster_s"], 1.5);
}

TEST_F(AsrPolicy, OffeneUmschaltungKommtZurueck) {
  merged["asr_activation_pending"] = {{"model", "vorher"}, {"fremd", 1}};
  initialize(J{{"asr_profile", "legacy"}}, merged);
  EXPECT_EQ(merged["model"], "vorher");
  EXPECT_FALSE(merged.contains("fremd"));
  EXPECT_EQ(merged["asr_activation_pending"], J::object());
}

}  // namespace
}  // namespace quorvel::asr_policy
