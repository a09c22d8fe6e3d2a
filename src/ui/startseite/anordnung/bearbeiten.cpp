#include <algorithm>
#include <charconv>
#include <cmath>
#include <cctype>
#include <optional>
#include <set>

#include "ui/startseite/anordnung/anordnung.h"

namespace quorvel::startseite::anordnung {
namespace {

bool enthaelt(const std::vector<std::string>& liste, const Json& wert) {
  if (!wert.is_string()) return false;
  return std::find(liste.begin(), liste.end(), wert.get_ref<const std::string&>()) != liste.end();
}

bool enthaelt(const std::vector<std::string>& liste, std::string_view wert) {
  return std::find(liste.begin(), liste.end(), wert) != liste.end();
}

const Baustein& bekannt_oder_fehler(std::string_view bid) {
  const Baustein* b = baustein(bid);
  if (b == nullptr) throw AnordnungsFehler("unbekannter Baustein: " + zitiert(std::string(bid)));
  return *b;
}

void zone_pruefen(const Baustein& b, std::string_view zone) {
  if (!enthaelt(b.zonen, zone)) {
    throw AnordnungsFehler(b.id + " darf nicht nach " + zitiert(std::string(zone)));
  }
}

// A position as the user's steps hand it over: a whole number, a fraction cut
// toward zero, or a text of a whole decimal number.
std::optional<long long> stelle_lesen(const Json& index) {
  if (index.is_number_integer()) return index.get<long long>();
  if (index.is_number_unsigned()) return static_cast<long long>(std::min<unsigned long long>(index.get<unsigned long long>(), 1ULL << 62));
  if (index.is_number_float()) {
    const double d = index.get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    return static_cast<long long>(std::clamp(std::trunc(d), -4e18, 4e18));
  }
  if (!index.is_string()) return std::nullopt;
  std::string_view t = index.get_ref<const std::string&>();
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  long long wert = 0;
  const auto [ende, fehler] = std::from_chars(t.data(), t.data() + t.size(), wert);
  if (t.empty() || fehler != std::errc{} || ende != t.data() + t.size()) return std::nullopt;
  return wert;
}

Json sauberer_eintrag(const Baustein& b, const Json& roh) {
  Json e = Json::object();
  e["id"] = b.id;
  const Json& zone = roh.contains("zone") ? roh["zone"] : Json();
  e["zone"] = enthaelt(b.zonen, zone) ? zone.get<std::string>() : b.zone;
  const Json& sichtbar = roh.contains("sichtbar") ? roh["sichtbar"] : Json();
  e["sichtbar"] = b.pflicht ? true : (sichtbar.is_boolean() ? sichtbar.get<bool>() : true);
  const Json& groesse = roh.contains("groesse") ? roh["groesse"] : Json();
  if (b.groessen.empty()) {
    e["groesse"] = "";
  } else {
    e["groesse"] = enthaelt(b.groessen, groesse) ? groesse.get<std::string>() : b.groessen.front();
  }
  return e;
}

}  // namespace

Json normalisieren(const Json& liste) {
  Json eintraege = Json::array();
  std::set<std::string> gesehen;
  if (liste.is_array()) {
    for (const Json& roh : liste) {
      if (!roh.is_object() || !roh.contains("id") || !roh["id"].is_string()) continue;
      const std::string& bid = roh["id"].get_ref<const std::string&>();
      const Baustein* b = baustein(bid);
      if (b == nullptr || gesehen.count(bid) != 0) continue;
      gesehen.insert(bid);
      eintraege.push_back(sauberer_eintrag(*b, roh));
    }
  }
  for (const auto& b : KATALOG()) {
    if (gesehen.count(b.id) == 0) eintraege.push_back(intern::_eintrag(b.id));
  }
  Json ergebnis = Json::array();
  for (const auto& zone : ZONEN) {
    std::vector<const Json*> teil;
    for (const Json& e : eintraege) {
      if (e["zone"] == zone) teil.push_back(&e);
    }
    std::stable_sort(teil.begin(), teil.end(), [](const Json* a, const Json* b) {
      const auto schluessel = [](const Json* e) {
        return std::pair{(*e)["sichtbar"].get<bool>() ? 0 : 1, intern::_art_rang((*e)["id"].get<std::string>())};
      };
      return schluessel(a) < schluessel(b);
    });
    for (const Json* e : teil) ergebnis.push_back(*e);
  }
  return ergebnis;
}

namespace intern {

std::size_t _finde(const Json& liste, std::string_view bid) {
  for (std::size_t i = 0; i < liste.size(); ++i) {
    if (liste[i]["id"] == bid) return i;
  }
  throw AnordnungsFehler("unbekannter Baustein: " + zitiert(std::string(bid)));
}

}  // namespace intern

Json verschieben(const Json& liste, std::string_view bid, std::string_view zone, const Json& index) {
  Json arbeit = normalisieren(liste);
  const Baustein& b = bekannt_oder_fehler(bid);
  zone_pruefen(b, zone);
  const std::optional<long long> stelle = stelle_lesen(index);
  if (!stelle) throw AnordnungsFehler("ungültige Stelle: " + zitiert(index));

  const std::size_t alt = intern::_finde(arbeit, bid);
  Json neu = arbeit[alt];
  arbeit.erase(alt);
  neu["zone"] = std::string(zone);
  neu["sichtbar"] = true;

  std::vector<std::size_t> sichtbare;
  for (std::size_t i = 0; i < arbeit.size(); ++i) {
    if (arbeit[i]["zone"] == zone && arbeit[i]["sichtbar"] == true) sichtbare.push_back(i);
  }
  const auto anzahl = static_cast<long long>(sichtbare.size());
  const long long ziel = std::clamp(*stelle, 0LL, anzahl);

  std::size_t einfuegen = arbeit.size();
  if (!sichtbare.empty() && ziel < anzahl) {
    einfuegen = sichtbare[static_cast<std::size_t>(ziel)];
  } else if (!sichtbare.empty()) {
    einfuegen = sichtbare.back() + 1;
  } else {
    for (std::size_t i = 0; i < arbeit.size(); ++i) {
      if (arbeit[i]["zone"] == zone) {
        einfuegen = i;
        break;
      }
    }
  }
  arbeit.insert(arbeit.begin() + static_cast<std::ptrdiff_t>(einfuegen), std::move(neu));
  return normalisieren(arbeit);
}

Json entfernen(const Json& liste, std::string_view bid) {
  Json arbeit = normalisieren(liste);
  const std::size_t i = intern::_finde(arbeit, bid);
  if (baustein(bid)->pflicht) throw AnordnungsFehler(std::string(bid) + " bleibt immer auf der Startseite");
  arbeit[i]["sichtbar"] = false;
  return normalisieren(arbeit);
}

Json hinzufuegen(const Json& liste, std::string_view bid, std::string_view zone) {
  Json arbeit = normalisieren(liste);
  const std::size_t i = intern::_finde(arbeit, bid);
  const std::string ziel = zone.empty() ? arbeit[i]["zone"].get<std::string>() : std::string(zone);
  zone_pruefen(*baustein(bid), ziel);
  long long andere = 0;
  for (const Json& e : arbeit) {
    if (e["zone"] == ziel && e["sichtbar"] == true && e["id"] != bid) ++andere;
  }
  return verschieben(arbeit, bid, ziel, andere);
}

Json groesse_setzen(const Json& liste, std::string_view bid, std::string_view groesse) {
  Json arbeit = normalisieren(liste);
  const std::size_t i = intern::_finde(arbeit, bid);
  const Baustein& b = *baustein(bid);
  if (!enthaelt(b.groessen, groesse)) {
    throw AnordnungsFehler(b.id + " kennt die Größe " + zitiert(std::string(groesse)) + " nicht");
  }
  arbeit[i]["groesse"] = std::string(groesse);
  return arbeit;
}

Json anordnung_fuer(const Json& daten, std::string_view klasse) {
  const std::string k = enthaelt(KLASSEN, klasse) ? std::string(klasse) : "mittel";
  if (daten.is_object() && daten.contains("klassen") && daten["klassen"].is_object()) {
    const Json& klassen = daten["klassen"];
    if (klassen.contains(k) && klassen[k].is_array()) return normalisieren(klassen[k]);
  }
  return standard_liste();
}

bool angepasst(const Json& daten, std::string_view klasse) {
  return anordnung_fuer(daten, klasse) != standard_liste();
}

}  // namespace quorvel::startseite::anordnung
