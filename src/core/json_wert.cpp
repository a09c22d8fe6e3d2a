#include "core/json_wert.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "core/json_text.h"
#include "core/text/utf8_text.h"

namespace quorvel::json_wert {

bool wahr(const nlohmann::ordered_json& wert) {
  switch (wert.type()) {
    case nlohmann::json::value_t::null: return false;
    case nlohmann::json::value_t::boolean: return wert.get<bool>();
    case nlohmann::json::value_t::number_integer: return wert.get<std::int64_t>() != 0;
    case nlohmann::json::value_t::number_unsigned: return wert.get<std::uint64_t>() != 0;
    case nlohmann::json::value_t::number_float: return wert.get<double>() != 0.0;
    case nlohmann::json::value_t::string: return !wert.get_ref<const std::string&>().empty();
    case nlohmann::json::value_t::array:
    case nlohmann::json::value_t::object: return !wert.empty();
    default: return true;
  }
}

std::string als_text(const nlohmann::ordered_json& wert) {
  if (wert.is_string()) return wert.get<std::string>();
  if (wert.is_boolean()) return wert.get<bool>() ? "True" : "False";
  if (wert.is_null()) return "None";
  return json_text::dump(wert, {.ensure_ascii = false});
}

std::string text_oder_leer(const nlohmann::ordered_json& wert) {
  return wahr(wert) ? als_text(wert) : std::string();
}

std::optional<long long> als_ganzzahl(const nlohmann::ordered_json& wert) {
  if (wert.is_boolean()) return wert.get<bool>() ? 1 : 0;
  if (wert.is_number_integer()) return wert.get<long long>();
  if (wert.is_number_float()) {
    double d = wert.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > 9e18) return std::nullopt;
    return static_cast<long long>(std::trunc(d));
  }
  if (!wert.is_string()) return std::nullopt;
  std::string text = std::string(text::strip_utf8(wert.get<std::string>()));
  if (!text.empty() && text.front() == '+') {
    text.erase(0, 1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  long long zahl = 0;
  auto [ende, fehler] = std::from_chars(text.data(), text.data() + text.size(), zahl);
  if (text.empty() || fehler != std::errc() || ende != text.data() + text.size()) return std::nullopt;
  return zahl;
}

std::optional<double> als_zahl(const nlohmann::ordered_json& wert) {
  if (wert.is_null()) return 0.0;
  if (wert.is_boolean()) return wert.get<bool>() ? 1.0 : 0.0;
  if (wert.is_number()) {
    const double d = wert.get<double>();
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
  }
  if (!wert.is_string()) return std::nullopt;
  const std::string text(text::strip_utf8(wert.get<std::string>()));
  if (text.empty()) return wert.get<std::string>().empty() ? std::optional<double>(0.0) : std::nullopt;
  double zahl = 0.0;
  const auto [ende, fehler] = std::from_chars(text.data(), text.data() + text.size(), zahl);
  if (fehler != std::errc() || ende != text.data() + text.size() || !std::isfinite(zahl)) return std::nullopt;
  return zahl;
}

}  // namespace quorvel::json_wert
