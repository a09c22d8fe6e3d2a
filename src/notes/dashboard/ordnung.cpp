#include "notes/dashboard/ordnung.h"

#include "notes/dashboard/felder.h"

#include "core/json_wert.h"
#include "core/text/chars.h"
#include "core/text/utf.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>
#include <tuple>

namespace quorvel::notiz_dashboard {

using Json = nlohmann::ordered_json;

namespace felder {

long long stufe(const Json& d) {
  const auto it = d.find("prio");
  if (it == d.end()) return 2;
  const auto g = json_wert::als_ganzzahl(*it);
  if (!g) throw std::invalid_argument("Notiz-Priorität ist keine ganze Zahl");
  return *g;
}

std::string text_feld(const Json& d, const char* name) {
  const auto it = d.find(name);
  if (it == d.end() || it->is_null()) return {};
  return it->is_string() ? it->get<std::string>() : json_wert::als_text(*it);
}

bool erledigt(const Json& d) {
  const auto it = d.find("erledigt");
  return it != d.end() && json_wert::wahr(*it);
}

}  // namespace felder

namespace {

using felder::text_feld;

// Level ascending, then the newest ISO time first, then the id: UTF-8 byte
// order is code point order, so plain string comparison serves.
struct Ordnung {
  long long stufe;
  std::string erstellt;
  std::string id;
};

Ordnung ordnung(const Json& d) { return {felder::stufe(d), text_feld(d, "erstellt"), text_feld(d, "id")}; }

bool vor(const Ordnung& a, const Ordnung& b) {
  return std::tie(a.stufe, b.erstellt, a.id) < std::tie(b.stufe, a.erstellt, b.id);
}

std::u32string klein(const std::string& s) { return text::lower(text::from_utf8(s)); }

std::vector<std::u32string> woerter(const std::string& suchtext) {
  std::vector<std::u32string> out;
  std::u32string wort;
  for (char32_t c : text::from_utf8(suchtext)) {
    if (text::is_space(c)) {
      if (!wort.empty()) out.push_back(text::lower(wort));
      wort.clear();
    } else {
      wort.push_back(c);
    }
  }
  if (!wort.empty()) out.push_back(text::lower(wort));
  return out;
}

bool passt(const Json& d, const std::vector<std::u32string>& woerter) {
  if (woerter.empty()) return true;
  const std::u32string titel = klein(text_feld(d, "titel"));
  const std::u32string text = klein(text_feld(d, "text"));
  return std::all_of(woerter.begin(), woerter.end(), [&](const std::u32string& w) {
    return titel.find(w) != std::u32string::npos || text.find(w) != std::u32string::npos;
  });
}

void sortieren(std::vector<std::pair<Ordnung, const Json*>>& gruppe) {
  std::stable_sort(gruppe.begin(), gruppe.end(), [](const auto& a, const auto& b) { return vor(a.first, b.first); });
}

}  // namespace

namespace felder {

std::vector<const Json*> sichtbar(const Json& liste, const std::string& suchtext, bool erledigte_zeigen) {
  const auto w = woerter(suchtext);
  std::vector<std::pair<Ordnung, const Json*>> offen, fertig;
  if (liste.is_array()) {
    for (const Json& d : liste) {
      const bool ist_fertig = erledigt(d);
      if (ist_fertig && !erledigte_zeigen) continue;
      if (!passt(d, w)) continue;
      (ist_fertig ? fertig : offen).emplace_back(ordnung(d), &d);
    }
  }
  sortieren(offen);
  sortieren(fertig);
  std::vector<const Json*> out;
  out.reserve(offen.size() + fertig.size());
  for (const auto* gruppe : {&offen, &fertig}) {
    for (const auto& [_, d] : *gruppe) out.push_back(d);
  }
  return out;
}

std::vector<Kopf> koepfe(const std::vector<const Json*>& sicht, bool drei_hoechste) {
  std::vector<Kopf> out;
  out.reserve(sicht.size());
  long long anzahl = 0;
  std::optional<std::string> vorige;
  for (const Json* d : sicht) {
    const std::string gruppe =
        erledigt(*d) ? std::string("erledigt") : std::to_string(anzeige_prio(stufe(*d), drei_hoechste));
    if (gruppe == vorige) {
      out.push_back({std::string(), anzahl});
    } else {
      vorige = gruppe;
      out.push_back({gruppe, ++anzahl});
    }
  }
  return out;
}

}  // namespace felder

long long anzeige_prio(long long intern, bool drei_hoechste) {
  const long long p = std::clamp(intern, 1LL, 3LL);
  return drei_hoechste ? 4 - p : p;
}

std::optional<long long> intern_prio(const Json& anzeige, bool drei_hoechste) {
  const auto n = json_wert::als_ganzzahl(anzeige);
  if (!n || *n < 1 || *n > 3) return std::nullopt;
  return drei_hoechste ? 4 - *n : *n;
}

Json sichtbare(const Json& liste, const std::string& suchtext, bool erledigte_zeigen) {
  Json out = Json::array();
  for (const Json* d : felder::sichtbar(liste, suchtext, erledigte_zeigen)) out.push_back(*d);
  return out;
}

std::vector<Kopf> koepfe(const Json& sicht, bool drei_hoechste) {
  std::vector<const Json*> zeiger;
  for (const Json& d : sicht) zeiger.push_back(&d);
  return felder::koepfe(zeiger, drei_hoechste);
}

std::pair<long long, long long> zaehlen(const Json& liste) {
  long long fertig = 0;
  for (const Json& d : liste) fertig += felder::erledigt(d) ? 1 : 0;
  return {static_cast<long long>(liste.size()) - fertig, fertig};
}

}  // namespace quorvel::notiz_dashboard
