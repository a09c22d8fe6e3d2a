#pragma once

#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <utility>

// The time limits of a take from the configuration.
namespace quorvel::audio {

inline constexpr int AUFNAHME_STANDARD_MINUTEN = 120;
inline constexpr int AUFNAHME_MIN_MINUTEN = 5;
inline constexpr int AUFNAHME_MAX_MINUTEN = 1440;

// The settings store's get: key and default in, the stored value (or the
// default) out. An empty function stands for a missing configuration.
using ConfigGet = std::function<nlohmann::json(const std::string& key, const nlohmann::json& fallback)>;

// (stop time, warning lead) in whole seconds; never below 300 s or above 24 h.
std::pair<int, int> aufnahme_grenze(const ConfigGet& config);

}  // namespace quorvel::audio
