#include "dictation/audio/aufnahme_grenze.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace quorvel::audio {
namespace {

bool wahr(const nlohmann::json& v) {
  if (v.is_null()) return false;
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0.0;
  if (v.is_string() || v.is_array() || v.is_object()) return !v.empty();
  return true;
}

// Whole minutes as an integer conversion reads them: a fraction is cut toward
// zero, a text must spell a whole number.
long long ganze_zahl(const nlohmann::json& v) {
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (v.is_number_integer()) return v.get<long long>();
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > 9e18) throw std::invalid_argument("keine Zahl");
    return static_cast<long long>(std::trunc(d));
  }
  if (v.is_string()) {
    std::string s = v.get<std::string>();
    const auto a = s.find_first_not_of(" \t\r\n\v\f");
    const auto b = s.find_last_not_of(" \t\r\n\v\f");
    if (a == std::string::npos) throw std::invalid_argument("keine Zahl");
    s = s.substr(a, b - a + 1);
    if (!s.empty() && s.front() == '+') s.erase(0, 1);
    long long out = 0;
    const auto [ende, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    if (ec != std::errc() || ende != s.data() + s.size()) throw std::invalid_argument("keine Zahl");
    return out;
  }
  throw std::invalid_argument("keine Zahl");
}

long long minuten(const ConfigGet& config) {
  if (!config) return AUFNAHME_STANDARD_MINUTEN;
  try {
    if (!wahr(config("aufnahme_limit_aktiv", true))) return AUFNAHME_MAX_MINUTEN;
    return ganze_zahl(config("aufnahme_limit_minuten", AUFNAHME_STANDARD_MINUTEN));
  } catch (...) {
    return AUFNAHME_STANDARD_MINUTEN;
  }
}

}  // namespace

std::pair<int, int> aufnahme_grenze(const ConfigGet& config) {
  long long m = minuten(config);
  if (m < AUFNAHME_MIN_MINUTEN) m = AUFNAHME_STANDARD_MINUTEN;
  const int stopp = static_cast<int>(std::min<long long>(m, AUFNAHME_MAX_MINUTEN) * 60);
  const int vorlauf = std::min(90, std::max(15, stopp / 4));
  return {stopp, vorlauf};
}

}  // namespace quorvel::audio
