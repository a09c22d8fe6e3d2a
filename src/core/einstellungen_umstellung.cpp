#include "core/einstellungen_umstellung.h"

#include <map>
#include <optional>
#include <nlohmann/json.hpp>
#include <set>

#include "core/einstellungen_regeln.h"
#include "core/json_text.h"
#include "core/json_wert.h"
#include "core/local_time.h"

namespace quorvel::einstellungen_umstellung {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::size_t FRUEHER_MAX = 10;

const std::map<std::string, std::string>& NAMEN() {
  static const std::map<std::string, std::string> namen = {
      {"theme", "Darstellung"},           {"adaptive_mode", "Automatischer Wechsel"},
      {"perf_level", "Leistungsstufe"},   {"model_size", "Modellgröße"},
      {"sound_theme", "Klang"},           {"cleanup.sprosse", "Zeichensetzung"}};
  return namen;
}

// The object that holds the last key of `pfad`, or none when a parent is
// missing or no object.
Json* eltern(Json& daten, const Pfad& pfad) {
  Json* stelle = &daten;
  for (std::size_t i = 0; i + 1 < pfad.size(); ++i) {
    auto it = stelle->find(pfad[i]);
    if (it == stelle->end() || !it->is_object()) return nullptr;
    stelle = &*it;
  }
  return stelle->is_object() ? stelle : nullptr;
}

Json& ablage(Json& daten) {
  Json& map = daten[ERSETZT_SCHLUESSEL];
  if (!map.is_object()) map = Json::object();
  return map;
}

const Json* aufzeichnung(const Json& daten, const std::string& pfad) {
  if (!daten.is_object()) return nullptr;
  auto map = daten.find(ERSETZT_SCHLUESSEL);
  if (map == daten.end() || !map->is_object()) return nullptr;
  auto it = map->find(pfad);
  return it != map->end() && it->is_object() ? &*it : nullptr;
}

// Every key at every depth, a parent before its children; the records'
// contents are not entered.
void flach(const Json& objekt, Pfad& vor, std::vector<std::pair<Pfad, const Json*>>& out) {
  for (auto it = objekt.begin(); it != objekt.end(); ++it) {
    vor.push_back(it.key());
    out.emplace_back(vor, &it.value());
    if (it->is_object() && it.key() != ERSETZT_SCHLUESSEL) flach(*it, vor, out);
    vor.pop_back();
  }
}

std::vector<std::pair<Pfad, const Json*>> tiefe_schluessel(const Json& daten) {
  std::vector<std::pair<Pfad, const Json*>> out;
  Pfad vor;
  flach(daten, vor, out);
  return out;
}

// Puts back every key that was in `vorher` and is missing now.
void netz_nichts_verloren(const Json& vorher, Json& daten, Umstellung& u) {
  std::set<Pfad> jetzt;
  for (auto& [pfad, wert] : tiefe_schluessel(daten)) jetzt.insert(pfad);
  for (const auto& [pfad, wert] : tiefe_schluessel(vorher)) {
    if (jetzt.count(pfad)) continue;
    Json* stelle = &daten;
    for (std::size_t i = 0; i + 1 < pfad.size(); ++i) {
      Json& teil = (*stelle)[pfad[i]];
      if (!teil.is_object()) teil = Json::object();
      stelle = &teil;
    }
    (*stelle)[pfad.back()] = *wert;
    u.aenderungen.push_back("wiederhergestellt:" + pfad_text(pfad));
  }
}

// Runs `regel` on the settings; when it raises, the settings return to their
// state before it. The safety net runs only after a rule that went through.
bool geschuetzt(Umstellung& u, const std::function<void(Umstellung&)>& regel, bool netz_immer) {
  Json vorher = u.daten;
  bool gelungen = true;
  try {
    regel(u);
  } catch (...) {
    u.daten = vorher;
    gelungen = false;
  }
  if (gelungen || netz_immer) netz_nichts_verloren(vorher, u.daten, u);
  return gelungen;
}

// The path a record's text names, found along the objects that exist: a key
// that exists wins; below the top level a missing key may hold dots itself.
std::optional<Pfad> aufloesen(const Json& stelle, const std::string& rest, bool oben) {
  if (stelle.contains(rest)) return Pfad{rest};
  for (auto punkt = rest.find('.'); punkt != std::string::npos; punkt = rest.find('.', punkt + 1)) {
    auto it = stelle.find(rest.substr(0, punkt));
    if (it == stelle.end() || !it->is_object()) continue;
    if (auto unten = aufloesen(*it, rest.substr(punkt + 1), false)) {
      unten->insert(unten->begin(), rest.substr(0, punkt));
      return unten;
    }
  }
  if (oben && rest.find('.') != std::string::npos) return std::nullopt;
  return Pfad{rest};
}

}  // namespace

std::string pfad_text(const Pfad& pfad) {
  std::string text;
  for (std::size_t i = 0; i < pfad.size(); ++i) text += (i ? "." : "") + pfad[i];
  return text;
}

Umstellung::Umstellung(Json& daten_, const Json& vorgaben_) : daten(daten_), vorgaben(vorgaben_) {}

void Umstellung::ersetze(const Pfad& pfad, const Json& neu, const std::string& schritt, bool hinweis) {
  if (pfad.empty()) return;
  Json* stelle = eltern(daten, pfad);
  if (!stelle || !stelle->contains(pfad.back())) return;
  const Json alt = (*stelle)[pfad.back()];
  if (json_text::equal_ignoring_order(alt, neu)) return;
  (*stelle)[pfad.back()] = neu;
  const std::string text = pfad_text(pfad);
  aenderungen.push_back(text);
  if (alt.is_null()) return;
  Json& map = ablage(daten);
  Json frueher = Json::array();
  auto bisher = map.find(text);
  if (bisher != map.end() && bisher->is_object()) {
    const Json bisher_alt = bisher->value("alt", Json());
    if (json_text::equal_ignoring_order(bisher_alt, alt)) return;
    auto liste = bisher->find("frueher");
    if (liste != bisher->end() && liste->is_array()) frueher = *liste;
    frueher.push_back(bisher_alt);
  }
  Json eintrag = {{"alt", alt},
                  {"neu", neu},
                  {"schritt", schritt},
                  {"am", local_time::now("%Y-%m-%d")},
                  {"hinweis", hinweis},
                  {"gezeigt", false}};
  if (!frueher.empty()) {
    Json letzte = Json::array();
    std::size_t anfang = frueher.size() > FRUEHER_MAX ? frueher.size() - FRUEHER_MAX : 0;
    for (std::size_t i = anfang; i < frueher.size(); ++i) letzte.push_back(frueher[i]);
    eintrag["frueher"] = std::move(letzte);
  }
  map[text] = std::move(eintrag);
}

const std::vector<Schritt>& SCHRITTE() {
  static const std::vector<Schritt> schritte = {
      {1, "ersetzte-wahlen-festhalten", regeln::schritt_1}};
  return schritte;
}

std::vector<std::string> umstellen(Json& daten, const Json& vorgaben) {
  return umstellen(daten, vorgaben, SCHRITTE());
}

std::vector<std::string> umstellen(Json& daten, const Json& vorgaben,
                                   const std::vector<Schritt>& schritte) {
  if (!daten.is_object()) return {};
  static const Json LEER = Json::object();
  Umstellung u(daten, vorgaben.is_object() ? vorgaben : LEER);
  const long long stand = version_von(daten);
  if (stand < AKTUELL) {
    std::vector<const Schritt*> reihe;
    for (const auto& s : schritte) reihe.push_back(&s);
    std::stable_sort(reihe.begin(), reihe.end(),
                     [](const Schritt* a, const Schritt* b) { return a->nummer < b->nummer; });
    long long erreicht = stand;
    for (const Schritt* s : reihe) {
      if (s->nummer <= stand) continue;
      if (!geschuetzt(u, s->ausfuehren, false)) break;
      erreicht = s->nummer;
    }
    if (erreicht != stand || !daten.contains(VERSION_SCHLUESSEL)) {
      daten[VERSION_SCHLUESSEL] = erreicht;
      u.aenderungen.push_back(VERSION_SCHLUESSEL);
    }
  }
  u.neuer = stand > AKTUELL;
  geschuetzt(u, regeln::immer, true);
  return u.aenderungen;
}

long long version_von(const Json& daten) {
  if (!daten.is_object()) return 0;
  auto it = daten.find(VERSION_SCHLUESSEL);
  if (it == daten.end()) return 0;
  return json_wert::als_ganzzahl(*it).value_or(0);
}

Json offene_hinweise(const Json& daten) {
  Json out = Json::array();
  if (!daten.is_object()) return out;
  auto map = daten.find(ERSETZT_SCHLUESSEL);
  if (map == daten.end() || !map->is_object()) return out;
  for (auto it = map->begin(); it != map->end(); ++it) {
    const Json& r = *it;
    if (!r.is_object() || r.value("gezeigt", Json(false)) == true ||
        r.value("hinweis", Json(true)) == false) {
      continue;
    }
    auto name = NAMEN().find(it.key());
    std::string anzeige = name == NAMEN().end() ? it.key() : name->second;
    out.push_back({{"schluessel", it.key()},
                   {"name", anzeige},
                   {"alt", r.value("alt", Json())},
                   {"neu", r.value("neu", Json())},
                   {"text", anzeige + ": Deine frühere Wahl gibt es nicht mehr. Sie bleibt "
                                      "gespeichert und kommt zurück, falls die Option wieder da ist."}});
  }
  return out;
}

bool hinweis_gezeigt(Json& daten, const std::string& pfad) {
  if (!aufzeichnung(daten, pfad)) return false;
  daten[ERSETZT_SCHLUESSEL][pfad]["gezeigt"] = true;
  return true;
}

bool wert_zurueckholen(Json& daten, const Pfad& pfad) {
  const std::string text = pfad_text(pfad);
  const Json* r = aufzeichnung(daten, text);
  if (!r || pfad.empty()) return false;
  Json* stelle = eltern(daten, pfad);
  if (!stelle) return false;
  (*stelle)[pfad.back()] = r->value("alt", Json());
  daten[ERSETZT_SCHLUESSEL].erase(text);
  return true;
}

bool wert_zurueckholen(Json& daten, const std::string& pfad) {
  auto pfad_von = aufloesen(daten, pfad, true);
  return pfad_von && wert_zurueckholen(daten, *pfad_von);
}

}  // namespace quorvel::einstellungen_umstellung
