#include "app/fenster/battle_werte.h"

#include "core/json_wert.h"
#include "core/text/chars.h"
#include "core/text/utf.h"

namespace quorvel::fenster::battle {

long long zahl(const Json& quelle, const std::string& schluessel) noexcept {
  try {
    if (!quelle.is_object()) return 0;
    const auto it = quelle.find(schluessel);
    if (it == quelle.end() || !json_wert::wahr(*it)) return 0;
    return json_wert::als_ganzzahl(*it).value_or(0);
  } catch (...) {
    return 0;
  }
}

Json duell_werte_lesen(const Json& you, bool echt) noexcept {
  Json werte = Json::object();
  if (!echt || !you.is_object()) return werte;
  try {
    for (const char* key : DUELL_ZAEHLER) {
      const auto it = you.find(key);
      if (it == you.end() || it->is_null()) continue;
      if (!json_wert::wahr(*it)) werte[key] = 0;
      else if (const auto n = json_wert::als_ganzzahl(*it)) werte[key] = *n;
    }
    for (const char* key : DUELL_RAENGE) {
      const auto it = you.find(key);
      if (it == you.end() || it->is_null()) continue;
      if (const auto n = json_wert::als_ganzzahl(*it)) werte[key] = *n;
    }
  } catch (...) {
  }
  return werte;
}

std::string name_vergleich(const std::string& name) {
  return text::to_utf8(text::fold(text::strip(text::from_utf8(name))));
}

Json gegner(const Json& battle, const std::vector<std::string>& eigene_namen) noexcept {
  try {
    if (!battle.is_object()) return Json::object();
    const auto g = battle.find("g");
    if (g == battle.end() || !g->is_object()) return Json::object();
    const auto h = g->find("h");
    const std::string roh = h == g->end() || h->is_null() ? std::string() : json_wert::text_oder_leer(*h);
    const std::string name = name_vergleich(roh);
    if (name.empty()) return *g;
    for (const std::string& eigen : eigene_namen) {
      const std::string e = name_vergleich(eigen);
      if (!e.empty() && e == name) return Json::object();
    }
    return *g;
  } catch (...) {
    return Json::object();
  }
}

bool takt_schnell_noetig(const Json& battle) noexcept {
  if (!battle.is_object()) return false;
  for (const char* key : {"l", "an", "aus"}) {
    const auto it = battle.find(key);
    if (it != battle.end() && json_wert::wahr(*it)) return true;
  }
  return false;
}

int takt_ms(const Json& battle) noexcept {
  return takt_schnell_noetig(battle) ? DUELL_TAKT_MS_SCHNELL : DUELL_TAKT_MS_LANGSAM;
}

bool tick_holt_battle(bool force, double jetzt, double letzter_abruf, const Json& battle) noexcept {
  const double alter = takt_schnell_noetig(battle) ? BATTLE_TAKT_S_SCHNELL : BATTLE_TAKT_S;
  return force || jetzt - letzter_abruf >= alter;
}

RechtWechsel recht_wechsel(const std::string& alt, const std::string& neu) noexcept {
  if (alt == neu) return {};
  return {true, !alt.empty() && neu.empty()};
}

}  // namespace quorvel::fenster::battle
