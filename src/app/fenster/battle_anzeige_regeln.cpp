#include "app/fenster/battle_anzeige_regeln.h"

#include <algorithm>
#include <optional>

#include "app/fenster/battle_werte.h"
#include "app/fenster/statistik_regeln.h"
#include "core/json_wert.h"

namespace quorvel::fenster::battle {

int stufen_gestiegen(long long gesamt, long long battle_woerter) noexcept {
  try {
    const long long jetzt = std::max(0LL, gesamt);
    const long long vorher = std::max(0LL, jetzt - std::max(0LL, battle_woerter));
    return std::max(0, level_from_words(jetzt).first - level_from_words(vorher).first);
  } catch (...) {
    return 0;
  }
}

std::string ergebnis_buchstabe(const Json& wort) noexcept {
  try {
    const std::string text = wort.is_string() ? wort.get<std::string>() : json_wert::text_oder_leer(wort);
    if (text.empty()) return {};
    const char c = text.front();
    if (c == 's' || c == 'S') return "S";
    if (c == 'n' || c == 'N') return "N";
    if (c == 'u' || c == 'U') return "U";
  } catch (...) {
  }
  return {};
}

std::vector<std::string> verlauf(const Json& battle) noexcept {
  std::vector<std::string> reihe;
  try {
    const auto v = battle.find("v");
    if (v == battle.end() || !v->is_array()) return {};
    for (const auto& e : *v) {
      if (!e.is_array() || e.size() < 2) continue;
      const std::string b = ergebnis_buchstabe(e[1]);
      reihe.push_back(b.empty() ? "U" : b);
    }
    std::reverse(reihe.begin(), reihe.end());
  } catch (...) {
    return {};
  }
  return reihe;
}

namespace {

// An empty item counts 0; one that reads as no whole number is none.
std::optional<long long> zahl_oder_null(const Json& wert) {
  if (!json_wert::wahr(wert)) return 0;
  return json_wert::als_ganzzahl(wert);
}

}  // namespace

Json letzter_abschluss(const Json& battle) noexcept {
  try {
    const auto v = battle.find("v");
    if (v == battle.end() || !v->is_array() || v->empty()) return Json::object();
    const Json& e = v->front();
    if (!e.is_array() || e.size() < 4) return Json::object();
    const std::string woche = json_wert::text_oder_leer(e[0]);
    const std::string ergebnis = ergebnis_buchstabe(e[1]);
    if (woche.empty() || ergebnis.empty()) return Json::object();
    const auto mein = zahl_oder_null(e[2]);
    const auto gegner = zahl_oder_null(e[3]);
    if (!mein || !gegner) return Json::object();
    return Json{{"woche", woche}, {"ergebnis", ergebnis}, {"mein", *mein}, {"gegner", *gegner}};
  } catch (...) {
    return Json::object();
  }
}

Json marke_nach_antwort(const Json& alt, const Json* lauf, double jetzt, double frist,
                        const std::function<long long(const Json&)>& zaehlen) noexcept {
  try {
    if (!lauf || !lauf->is_object()) return Json::object();
    const auto id = lauf->find("id");
    Json neu{{"id", id == lauf->end() ? std::string() : json_wert::text_oder_leer(*id)},
             {"srv", battle::zahl(*lauf, "mw")},
             {"at", jetzt}};
    if (alt.is_object() && !alt.empty() && alt.value("id", Json()) == neu["id"]) {
      const long long srv_alt = battle::zahl(alt, "srv");
      const double at_alt = json_wert::als_zahl(alt.value("at", Json())).value_or(0.0);
      if (neu["srv"].get<long long>() >= srv_alt && jetzt - at_alt < frist && zaehlen(neu) < zaehlen(alt)) return alt;
    }
    return neu;
  } catch (...) {
    return Json::object();
  }
}

}  // namespace quorvel::fenster::battle
