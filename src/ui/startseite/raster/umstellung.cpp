#include <algorithm>

#include "ui/startseite/raster/raster.h"

namespace quorvel::startseite::raster {
namespace {

using intern::Zeile;

const std::vector<Zeile> ALT_MITTEL{
    {"kugel", 6, 0, 12, 12, true},      {"diktat", 4, 12, 16, 4, true},     {"woerter", 0, 0, 6, 3, true},
    {"werkzeuge", 0, 10, 6, 2, true},   {"rang", 18, 0, 6, 3, true},        {"aktivitaet", 18, 3, 6, 5, true},
    {"umwandler", 18, 8, 6, 4, true},   {"kopftraining", 0, 3, 6, 5, true}, {"handy", 0, 8, 6, 2, true},
    {"auslastung", 20, 12, 4, 4, false}, {"duell", 4, 12, 16, 3, false},
};

const std::vector<Zeile> ALT_SCHMAL{
    {"kugel", 7, 0, 10, 11, true},      {"diktat", 2, 11, 20, 5, true},     {"woerter", 0, 0, 7, 4, true},
    {"werkzeuge", 0, 9, 7, 2, true},    {"rang", 17, 0, 7, 3, true},        {"aktivitaet", 17, 3, 7, 5, true},
    {"umwandler", 17, 8, 7, 3, true},   {"kopftraining", 0, 4, 7, 5, true}, {"handy", 0, 11, 4, 3, false},
    {"auslastung", 20, 11, 4, 3, false}, {"duell", 2, 11, 20, 3, false},
};

}  // namespace

Json intern::_alte_vorgabe(std::string_view klasse) {
  return _eintraege(klasse == "schmal" ? ALT_SCHMAL : ALT_MITTEL);
}

bool war_alte_vorgabe(const Json& roh, std::string_view klasse) {
  if (!roh.is_array()) return false;
  Json bekannt = Json::array();
  for (const Json& e : roh) {
    if (intern::_im_katalog(e)) bekannt.push_back(e);
  }
  return intern::_kennung(bekannt) == intern::_kennung(intern::_alte_vorgabe(klasse));
}

void migrieren(Json& neu) {
  if (!neu.is_object() || !neu.contains("raster") || !neu["raster"].is_object()) return;
  Json& alle = neu["raster"];
  std::vector<std::string> klassen;
  for (const auto& [name, wert] : alle.items()) klassen.push_back(name);
  for (const std::string& klasse : klassen) {
    const bool bekannte_klasse =
        std::find(RASTER_KLASSEN.begin(), RASTER_KLASSEN.end(), klasse) != RASTER_KLASSEN.end();
    if (!bekannte_klasse || zeilen_fuer(neu, klasse) != ZEILEN_ALT || !war_alte_vorgabe(alle[klasse], klasse)) {
      continue;
    }
    Json fremd = Json::array();
    for (const Json& e : alle[klasse]) {
      if (!intern::_im_katalog(e)) fremd.push_back(e);
    }
    if (fremd.empty()) {
      alle.erase(klasse);
      continue;
    }
    Json ersatz = normalisieren(standard_raster(klasse), klasse);
    for (auto& e : fremd) ersatz.push_back(std::move(e));
    alle[klasse] = std::move(ersatz);
  }
}

}  // namespace quorvel::startseite::raster
