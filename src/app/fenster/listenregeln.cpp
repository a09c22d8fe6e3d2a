#include "app/fenster/listenregeln.h"

#include "core/json_text.h"
#include "core/json_wert.h"
#include "core/text/utf8_text.h"

namespace quorvel::start::listenregeln {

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

}  // namespace quorvel::start::listenregeln
