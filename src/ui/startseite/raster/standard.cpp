#include <algorithm>

#include "ui/startseite/raster/raster.h"

namespace quorvel::startseite::raster {
namespace {

using intern::Zeile;

const std::vector<Zeile> MITTEL{
    {"kugel", 6, 0, 12, 12, true},       {"diktat", 4, 12, 16, 4, true},    {"woerter", 0, 0, 6, 3, true},
    {"werkzeuge", 18, 5, 6, 4, true},    {"rang", 18, 0, 6, 3, true},       {"aktivitaet", 18, 3, 6, 5, false},
    {"umwandler", 18, 3, 6, 2, true},    {"kopftraining", 0, 3, 6, 5, true}, {"handy", 0, 8, 6, 2, true},
    {"auslastung", 20, 12, 4, 4, false}, {"duell", 4, 12, 16, 3, false},   {"tagesziel", 18, 8, 6, 3, false},
    {"serie", 18, 8, 6, 3, false},       {"zeitwoche", 18, 8, 6, 3, false},
};

const std::vector<Zeile> SCHMAL{
    {"kugel", 7, 0, 10, 11, true},       {"diktat", 2, 11, 20, 5, true},    {"woerter", 0, 0, 7, 4, true},
    {"werkzeuge", 17, 6, 7, 5, true},    {"rang", 17, 0, 7, 3, true},       {"aktivitaet", 17, 3, 7, 5, false},
    {"umwandler", 17, 3, 7, 3, true},    {"kopftraining", 0, 4, 7, 5, true}, {"handy", 0, 11, 4, 3, false},
    {"auslastung", 20, 11, 4, 3, false}, {"duell", 2, 11, 20, 3, false},   {"tagesziel", 17, 8, 7, 3, false},
    {"serie", 17, 8, 7, 3, false},       {"zeitwoche", 17, 8, 7, 3, false},
};

long long position(std::string_view bid) {
  const auto& k = KATALOG();
  for (std::size_t i = 0; i < k.size(); ++i) {
    if (k[i].id == bid) return static_cast<long long>(i);
  }
  return static_cast<long long>(k.size());
}

}  // namespace

namespace intern {

Json _eintraege(const std::vector<Zeile>& tabelle) {
  std::vector<Zeile> sortiert = tabelle;
  std::stable_sort(sortiert.begin(), sortiert.end(),
                   [](const Zeile& a, const Zeile& b) { return position(a.id) < position(b.id); });
  Json liste = Json::array();
  for (const Zeile& z : sortiert) {
    Json e = Json::object();
    e["id"] = z.id;
    e["x"] = z.x;
    e["y"] = z.y;
    e["w"] = z.w;
    e["h"] = z.h;
    e["sichtbar"] = z.sichtbar;
    liste.push_back(std::move(e));
  }
  return liste;
}

}  // namespace intern

Json standard_raster(std::string_view klasse, const Json& zeilen) {
  const auto& tabelle = klasse == "schmal" ? SCHMAL : MITTEL;
  return umrechnen_roh(intern::_eintraege(tabelle), 16, intern::_zeilen_ok(zeilen));
}

}  // namespace quorvel::startseite::raster
