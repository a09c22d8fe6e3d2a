#include "ui/startseite/anordnung/anordnung.h"
#include "ui/startseite/raster/raster.h"

namespace quorvel::startseite::anordnung {

Json standard_liste() {
  Json liste = Json::array();
  for (const auto& b : KATALOG()) liste.push_back(intern::_eintrag(b.id));
  return normalisieren(liste);
}

namespace intern {

Json _alt_standard_liste() {
  Json liste = Json::array();
  for (const auto& bid : _ALT_STANDARD_IDS) {
    Json e = _eintrag(bid);
    e["sichtbar"] = true;
    liste.push_back(std::move(e));
  }
  return liste;
}

bool _gleich(const Json& a, const Json& b) {
  if (!a.is_array() || a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const Json& x = a[i];
    const Json& y = b[i];
    if (!x.is_object()) return false;
    for (const char* feld : {"id", "zone", "sichtbar"}) {
      if (!x.contains(feld) || x[feld] != y[feld]) return false;
    }
    const Json groesse = x.contains("groesse") ? x["groesse"] : Json("");
    if (groesse != y["groesse"]) return false;
  }
  return true;
}

}  // namespace intern

bool migriert(const Json& daten) {
  if (!daten.is_object()) return false;
  const auto it = daten.find(MARKE_SCHLUESSEL);
  if (it == daten.end() || !it->is_array()) return false;
  for (const Json& marke : *it) {
    if (marke == MARKE_AKTIVITAET) return true;
  }
  return false;
}

Json& marke_setzen(Json& daten) {
  const std::string schluessel(MARKE_SCHLUESSEL);
  Json marken = daten.contains(schluessel) && daten[schluessel].is_array() ? daten[schluessel] : Json::array();
  bool da = false;
  for (const Json& m : marken) da = da || m == MARKE_AKTIVITAET;
  if (!da) marken.push_back(std::string(MARKE_AKTIVITAET));
  daten[schluessel] = std::move(marken);
  return daten;
}

Json migrieren(const Json& daten) {
  Json neu = daten.is_object() ? daten : standard();
  if (migriert(neu)) return neu;
  if (neu.contains("klassen") && neu["klassen"].is_object()) {
    Json& klassen = neu["klassen"];
    std::vector<std::string> namen;
    for (const auto& [name, wert] : klassen.items()) namen.push_back(name);
    const Json alt = intern::_alt_standard_liste();
    for (const auto& name : namen) {
      const Json& liste = klassen[name];
      if (!liste.is_array()) continue;
      Json bekannt = Json::array();
      Json fremd = Json::array();
      for (const Json& e : liste) {
        (intern::_ist_bekannt(e) ? bekannt : fremd).push_back(e);
      }
      if (!intern::_gleich(bekannt, alt)) continue;
      if (fremd.empty()) {
        klassen.erase(name);
      } else {
        Json ersatz = standard_liste();
        for (auto& e : fremd) ersatz.push_back(std::move(e));
        klassen[name] = std::move(ersatz);
      }
    }
  }
  raster::migrieren(neu);
  marke_setzen(neu);
  return neu;
}

}  // namespace quorvel::startseite::anordnung
