#include "core/json_lose.h"

#include <charconv>
#include <cctype>
#include <cmath>
#include <string>
#include <string_view>

namespace quorvel::json_lose {

namespace {
std::optional<double> text_zahl(const std::string& s) {
  const std::string_view t = [&] {
    std::string_view v = s;
    while (!v.empty() && std::isspace(static_cast<unsigned char>(v.front()))) v.remove_prefix(1);
    while (!v.empty() && std::isspace(static_cast<unsigned char>(v.back()))) v.remove_suffix(1);
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    return v;
  }();
  double wert = 0.0;
  const auto [ende, fehler] = std::from_chars(t.data(), t.data() + t.size(), wert);
  if (t.empty() || fehler != std::errc{} || ende != t.data() + t.size()) return std::nullopt;
  return wert;
}

}  // namespace

std::optional<long long> als_ganz(const Json& w) {
  if (w.is_null()) return 0;
  if (w.is_boolean()) return w.get<bool>() ? 1 : 0;
  if (w.is_number_integer()) return w.get<long long>();
  if (w.is_number_float()) {
    const double d = w.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > 9e18) return std::nullopt;
    return static_cast<long long>(std::trunc(d));
  }
  if (w.is_string()) {
    const std::string& s = w.get_ref<const std::string&>();
    if (s.empty()) return 0;
    std::string_view t = s;
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    long long wert = 0;
    const auto [ende, fehler] = std::from_chars(t.data(), t.data() + t.size(), wert);
    if (t.empty() || fehler != std::errc{} || ende != t.data() + t.size()) return std::nullopt;
    return wert;
  }
  if ((w.is_array() || w.is_object()) && w.empty()) return 0;
  return std::nullopt;
}

std::optional<double> als_zahl(const Json& w) {
  if (w.is_boolean()) return w.get<bool>() ? 1.0 : 0.0;
  if (w.is_number()) return w.get<double>();
  if (w.is_string()) return text_zahl(w.get_ref<const std::string&>());
  return std::nullopt;
}

bool wahr(const Json& w) {
  if (w.is_null()) return false;
  if (w.is_boolean()) return w.get<bool>();
  if (w.is_number_integer()) return w.get<long long>() != 0;
  if (w.is_number_unsigned()) return w.get<unsigned long long>() != 0;
  if (w.is_number_float()) return w.get<double>() != 0.0;
  // basic_json::empty() is false for every text, the empty one included.
  if (w.is_string()) return !w.get_ref<const std::string&>().empty();
  if (w.is_array() || w.is_object()) return !w.empty();
  return true;
}

}  // namespace quorvel::json_lose
