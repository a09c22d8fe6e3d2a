#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

// Reading the fields of a chat service's answers the way both paths need
// them: a missing or odd-typed field is its empty value, never an error.
// Qt-free; includes nothing of ours.
namespace quorvel::handy::chat::felder {

// An object's member, or null when `j` is no object or lacks it.
inline const nlohmann::json& feld(const nlohmann::json& j, std::string_view name) {
  static const nlohmann::json leer;
  if (!j.is_object()) return leer;
  const auto it = j.find(name);
  return it == j.end() ? leer : *it;
}

// An integer field; 0 when absent or of another kind (a whole float counts).
inline std::int64_t ganz(const nlohmann::json& wert) {
  if (wert.is_number_integer()) return wert.get<std::int64_t>();
  if (wert.is_number_float()) return static_cast<std::int64_t>(wert.get<double>());
  return 0;
}

// A field as text: strings as they are, numbers and flags in their JSON
// form, null empty.
inline std::string text(const nlohmann::json& wert) {
  if (wert.is_null()) return {};
  if (wert.is_string()) return wert.get<std::string>();
  return wert.dump();
}

// A state field as a truth value the way the paths' state files hold
// them: absent, null, false, 0 and empty texts, lists and maps are unset.
template <class Json>
bool gesetzt(const Json& wert) {
  if (wert.is_null()) return false;
  if (wert.is_boolean()) return wert.template get<bool>();
  if (wert.is_number()) return wert.template get<double>() != 0;
  if (wert.is_string() || wert.is_object() || wert.is_array()) return !wert.empty();
  return true;
}

// A base address without its trailing "/".
inline std::string ohne_schraegstrich(std::string adresse) {
  while (!adresse.empty() && adresse.back() == '/') adresse.pop_back();
  return adresse;
}

// Seconds since 1970 with fraction: the paths' clock unless a test gives one.
inline double wanduhr() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Percent-encoding for an address path: ASCII letters, digits and "_.-~"
// stay, "/" too when `schraegstrich`; every other byte becomes "%XX".
inline std::string pfad(std::string_view roh, bool schraegstrich) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string aus;
  for (unsigned char c : roh) {
    const bool frei = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
                      c == '.' || c == '-' || c == '~' || (schraegstrich && c == '/');
    if (frei) {
      aus.push_back(static_cast<char>(c));
    } else {
      aus += '%';
      aus += HEX[c >> 4];
      aus += HEX[c & 15];
    }
  }
  return aus;
}

}  // namespace quorvel::handy::chat::felder
