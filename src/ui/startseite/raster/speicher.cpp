#include <algorithm>

#include "ui/startseite/anordnung/anordnung.h"
#include "ui/startseite/raster/raster.h"

namespace quorvel::startseite::raster {
namespace {

inline constexpr long long VERSION = 2;

bool ist_klasse(std::string_view klasse) {
  return std::find(RASTER_KLASSEN.begin(), RASTER_KLASSEN.end(), klasse) != RASTER_KLASSEN.end();
}

Json leere_daten() {
  Json d = Json::object();
  d["version"] = VERSION;
  d["klassen"] = Json::object();
  return d;
}

}  // namespace

long long zeilen_fuer(const Json& daten, std::string_view klasse) {
  const std::string schluessel(ZEILEN_SCHLUESSEL);
  if (!daten.is_object() || !daten.contains(schluessel) || !daten[schluessel].is_object()) return ZEILEN_ALT;
  const Json& alle = daten[schluessel];
  const std::string k(klasse);
  return alle.contains(k) ? intern::_zeilen_ok(alle[k]) : ZEILEN_ALT;
}

std::optional<Json> raster_fuer(const Json& daten, std::string_view klasse) {
  if (!ist_klasse(klasse) || !daten.is_object()) return std::nullopt;
  const std::string k(klasse);
  if (!daten.contains("raster") || !daten["raster"].is_object()) return std::nullopt;
  const Json& alle = daten["raster"];
  if (!alle.contains(k) || !alle[k].is_array()) return std::nullopt;
  return normalisieren(alle[k], klasse, zeilen_fuer(daten, klasse));
}

Json setzen(const Json& daten, std::string_view klasse, const Json& liste, const Json& zeilen) {
  const long long z = intern::_zeilen_ok(zeilen);
  if (!ist_klasse(klasse)) {
    throw RasterFehler("unbekannte Größenklasse: " + anordnung::zitiert(std::string(klasse)));
  }
  Json neu = daten.is_object() ? daten : leere_daten();
  if (!neu.contains("raster") || !neu["raster"].is_object()) neu["raster"] = Json::object();
  Json& alle = neu["raster"];
  const std::string k(klasse);
  Json gespeichert = normalisieren(liste, klasse, z);
  if (alle.contains(k) && alle[k].is_array()) {
    for (const Json& e : alle[k]) {
      if (e.is_object() && !intern::_im_katalog(e)) gespeichert.push_back(e);
    }
  }
  alle[k] = std::move(gespeichert);
  intern::_zeilen_merken(neu, klasse, z);
  const bool hoeher = neu.contains("version") && neu["version"].is_number_integer() &&
                      neu["version"].get<long long>() > VERSION;
  if (!hoeher) neu["version"] = VERSION;
  anordnung::marke_setzen(neu);
  return neu;
}

Json entfernen(const Json& daten, std::string_view klasse) {
  Json neu = daten.is_object() ? daten : leere_daten();
  if (neu.contains("raster") && neu["raster"].is_object()) neu["raster"].erase(std::string(klasse));
  intern::_zeilen_merken(neu, klasse, ZEILEN_ALT);
  return neu;
}

namespace intern {

void _zeilen_merken(Json& daten, std::string_view klasse, long long zeilen) {
  const std::string schluessel(ZEILEN_SCHLUESSEL);
  const std::string k(klasse);
  const bool karte = daten.contains(schluessel) && daten[schluessel].is_object();
  if (zeilen == ZEILEN_ALT) {
    if (!karte) return;
    daten[schluessel].erase(k);
    if (daten[schluessel].empty()) daten.erase(schluessel);
    return;
  }
  if (!karte) daten[schluessel] = Json::object();
  daten[schluessel][k] = zeilen;
}

Kennung _kennung(const Json& liste) {
  Kennung k;
  if (!liste.is_array()) return k;
  for (const Json& e : liste) {
    if (!e.is_object()) return {};
    const auto wert = [&](const char* s) { return e.contains(s) ? e[s] : Json(); };
    k.push_back({wert("id"), _ganz(wert("x"), -1), _ganz(wert("y"), -1), _ganz(wert("w"), -1),
                 _ganz(wert("h"), -1), wert("sichtbar")});
  }
  const auto text = [](const Json& id) { return id.is_string() ? id.get<std::string>() : std::string(); };
  std::stable_sort(k.begin(), k.end(), [&](const auto& a, const auto& b) { return text(a[0]) < text(b[0]); });
  return k;
}

}  // namespace intern
}  // namespace quorvel::startseite::raster
