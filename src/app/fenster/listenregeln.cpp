#include "app/fenster/listenregeln.h"

#include <algorithm>

#include "app/fenster/avatar_regeln.h"
#include "app/fenster/farbwelt_regeln.h"
#include "core/aussehen.h"
#include "core/json_text.h"
#include "core/json_wert.h"
#include "core/text/utf8_text.h"

namespace quorvel::fenster::listenregeln {

namespace {

// A real number as a record carries one: a number, or a text of a decimal
// number with blanks around; nothing else.
std::optional<double> gleitzahl(const Json& wert) {
  if (wert.is_number()) return wert.get<double>();
  if (!wert.is_string() || text::strip_utf8(wert.get_ref<const std::string&>()).empty()) return std::nullopt;
  return json_wert::als_zahl(wert);
}

}  // namespace

Json gesetzt_oder(const Json& karte, std::string_view key, const Json& vorgabe) {
  if (!karte.is_object()) return vorgabe;
  const auto it = karte.find(key);
  return it == karte.end() || !json_wert::wahr(*it) ? vorgabe : *it;
}

std::optional<long long> wochensumme(const Json& reihe) {
  const Json tage = gesetzt_oder(reihe, "tage", Json::array());
  if (!tage.is_array()) return std::nullopt;
  long long summe = 0;
  for (const Json& tag : tage) {
    if (!tag.is_object()) return std::nullopt;
    const auto w = json_wert::als_ganzzahl(gesetzt_oder(tag, "w", 0));
    if (!w) return std::nullopt;
    summe += *w;
  }
  return summe;
}

bool einstellungen_rueckgelesen(const Json& patch, const Json& gespeichert) noexcept {
  try {
    if (!gespeichert.is_object() || !patch.is_object()) return false;
    for (auto it = patch.begin(); it != patch.end(); ++it) {
      const auto da = gespeichert.find(it.key());
      if (!json_text::equal_ignoring_order(da == gespeichert.end() ? Json() : *da, it.value())) return false;
    }
    return true;
  } catch (...) {
    return false;
  }
}

std::optional<std::size_t> diktat_finden(const std::vector<Json>& eintraege, double ts) noexcept {
  try {
    for (std::size_t i = 0; i < eintraege.size(); ++i) {
      const Json& e = eintraege[i];
      if (!e.is_object()) return std::nullopt;
      const auto it = e.find("ts");
      const auto wert = it == e.end() ? std::optional<double>(0.0) : gleitzahl(*it);
      if (!wert) return std::nullopt;
      if (*wert == ts) return i;
    }
  } catch (...) {
  }
  return std::nullopt;
}

long long goldmaske(long long gold, const Json& avatar) noexcept {
  long long maske = 0;
  try {
    for (const auto& [fach, bit] : avatar::GOLD_BITS) {
      if ((gold & bit) != 0 && json_wert::wahr(gesetzt_oder(avatar, fach, ""))) maske += bit;
    }
  } catch (...) {
    return 0;
  }
  return maske;
}

bool hex_farbe(std::string_view wert) noexcept {
  if (wert.size() != 7 || wert.front() != '#') return false;
  return std::all_of(wert.begin() + 1, wert.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

bool weltfarbe(const Json& farbe) {
  const std::string gesucht = farbwelt::hex_sauber(farbe);
  if (gesucht.empty()) return false;
  const auto& welten = aussehen::FARBWELTEN();
  return std::any_of(welten.begin(), welten.end(),
                     [&gesucht](const aussehen::Farbwelt& w) { return farbwelt::hex_sauber(w.akzent) == gesucht; });
}

std::string zier_text(const Json& aufgeloest, long long hoechstens) noexcept {
  try {
    std::string aus;
    long long n = 0;
    for (const Json& e : aufgeloest) {
      if (n >= hoechstens) break;
      if (!aus.empty()) aus += ",";
      aus += e.at("kurz").get<std::string>() + ":" + e.at("stufe").get<std::string>();
      ++n;
    }
    return aus;
  } catch (...) {
    return {};
  }
}

}  // namespace quorvel::fenster::listenregeln
