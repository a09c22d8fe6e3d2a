#include "app/fenster/tuning_regeln.h"

#include <algorithm>
#include <cctype>

namespace quorvel::fenster::tuning {

std::pair<Json, std::optional<std::string>> ohne_engine_wechsel(const Json& patch, const Json& konfiguriert) {
  Json kopie = patch.is_object() ? patch : Json::object();
  if (!kopie.contains("backend") || !konfiguriert.is_string() || konfiguriert.get<std::string>() != "parakeet") {
    return {kopie, std::nullopt};
  }
  const Json gemessen = kopie["backend"];
  kopie.erase("backend");
  const std::string engine = gemessen.is_string() ? gemessen.get<std::string>() : std::string();
  if (engine.empty() || engine == "parakeet") return {kopie, std::nullopt};
  return {kopie, engine};
}

std::string tier_rating(const Json& tier) {
  std::string t = tier.is_string() ? tier.get<std::string>() : std::string();
  std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::toupper(c); });
  if (t == "T1" || t == "T2" || t == "T3") return "good";
  if (t == "T4" || t == "T5") return "medium";
  if (t == "T6") return "bad";
  return "";
}

}  // namespace quorvel::fenster::tuning
