#include "dictation/audio/aufnahme_grenze.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quorvel::audio {
namespace {

ConfigGet config(nlohmann::json werte) {
  return [werte](const std::string& key, const nlohmann::json& fallback) {
    return werte.contains(key) ? werte[key] : fallback;
  };
}

TEST(AufnahmeGrenzeTest, Table) {
  using P = std::pair<int, int>;
  const std::vector<std::pair<nlohmann::json, P>> faelle = {
      {nlohmann::json::object(), P{7200, 90}},
      {{{"aufnahme_limit_minuten", 5}}, P{300, 75}},
      {{{"aufnahme_limit_minuten", 3}}, P{7200, 90}},
      {{{"aufnahme_limit_minuten", 0}}, P{7200, 90}},
      {{{"aufnahme_limit_minuten", -10}}, P{7200, 90}},
      {{{"aufnahme_limit_minuten", 7.9}}, P{420, 90}},
      {{{"aufnahme_limit_minuten", "zehn"}}, P{7200, 90}},
      {{{"aufnahme_limit_minuten", "7.9"}}, P{7200, 90}},
      {{{"aufnahme_limit_minuten", " 30 "}}, P{1800, 90}},
      {{{"aufnahme_limit_minuten", 100000}}, P{86400, 90}},
      {{{"aufnahme_limit_minuten", 1e300}}, P{7200, 90}},
      {{{"aufnahme_limit_minuten", nullptr}}, P{7200, 90}},
      {{{"aufnahme_limit_aktiv", false}, {"aufnahme_limit_minuten", 10}}, P{86400, 90}},
      {{{"aufnahme_limit_aktiv", true}, {"aufnahme_limit_minuten", 10}}, P{600, 90}},
  };
  for (const auto& [werte, erwartet] : faelle) {
    EXPECT_EQ(aufnahme_grenze(config(werte)), erwartet) << werte.dump();
  }
  EXPECT_EQ(aufnahme_grenze(ConfigGet{}), (P{7200, 90}));
  EXPECT_EQ(aufnahme_grenze([](const std::string&, const nlohmann::json&) -> nlohmann::json {
              throw std::runtime_error("kaputt");
            }),
            (P{7200, 90}));
}

}  // namespace
}  // namespace quorvel::audio
