#include <algorithm>
#include <cmath>

#include "ui/startseite/raster/raster.h"

namespace quorvel::startseite::raster {

const std::vector<Baustein>& KATALOG() {
  static const std::vector<Baustein> katalog{
      {"kugel", 4, 3, 24, 16, true},       {"diktat", 8, 3, 24, 10, false},
      {"woerter", 3, 2, 12, 8, true},      {"werkzeuge", 3, 3, 12, 6, true},
      {"rang", 3, 2, 12, 8, false},        {"aktivitaet", 3, 3, 24, 10, false},
      {"umwandler", 3, 2, 12, 12, false},  {"kopftraining", 3, 3, 12, 12, false},
      {"handy", 3, 2, 12, 6, false},       {"auslastung", 3, 2, 12, 8, false},
      {"duell", 6, 2, 24, 4, false},       {"tagesziel", 3, 2, 12, 6, false},
      {"serie", 4, 2, 12, 6, false},       {"zeitwoche", 3, 2, 12, 6, false},
  };
  return katalog;
}

const Baustein* baustein(std::string_view bid) {
  for (const auto& b : KATALOG()) {
    if (b.id == bid) return &b;
  }
  return nullptr;
}

Grenzen grenzen(std::string_view bid, long long zeilen) {
  const Baustein& b = *baustein(bid);
  long long min_h = b.min_h;
  if (zeilen < 16) {
    min_h = std::max(1LL, static_cast<long long>(
                              std::floor(static_cast<double>(b.min_h * zeilen) / 16.0 + 0.5)));
  }
  long long max_h =
      static_cast<long long>(std::ceil(static_cast<double>(b.max_h * zeilen) / 16.0 - 0.000000001));
  max_h = std::max(std::min(max_h, zeilen), min_h);
  return {b.min_w, min_h, std::min(b.max_w, SPALTEN), max_h};
}

Json katalog() {
  Json liste = Json::array();
  for (const auto& b : KATALOG()) {
    Json karte = Json::object();
    karte["id"] = b.id;
    karte["minW"] = b.min_w;
    karte["minH"] = b.min_h;
    karte["maxW"] = b.max_w;
    karte["maxH"] = b.max_h;
    karte["pflicht"] = b.pflicht;
    liste.push_back(std::move(karte));
  }
  return liste;
}

namespace intern {

bool _im_katalog(const Json& e) {
  return e.is_object() && e.contains("id") && e["id"].is_string() &&
         baustein(e["id"].get_ref<const std::string&>()) != nullptr;
}

long long _zeilen_ok(const Json& zeilen) {
  if (zeilen.is_boolean() || !zeilen.is_number()) return ZEILEN_ALT;
  if (zeilen.is_number_float() && std::isnan(zeilen.get<double>())) return ZEILEN_ALT;
  const long long z = _ganz(zeilen, ZEILEN_ALT);
  return z >= ZEILEN_MIN && z <= ZEILEN_MAX ? z : ZEILEN_ALT;
}

long long _zeile_um(double y, long long von, long long nach) {
  const double r = std::floor(y * static_cast<double>(nach) / static_cast<double>(von) + 0.5);
  // Edges far outside any grid stay far outside, without overflowing.
  if (std::isnan(r)) return 0;
  return static_cast<long long>(std::clamp(r, -4e18, 4e18));
}

}  // namespace intern

Json umrechnen_roh(const Json& liste, long long von, long long nach) {
  Json ergebnis = Json::array();
  if (!liste.is_array()) return ergebnis;
  const auto zahl = [](const Json& e, const char* k) {
    return e.contains(k) && e[k].is_number() && !e[k].is_boolean();
  };
  for (const Json& e : liste) {
    if (!e.is_object()) continue;
    Json kopie = e;
    if (von != nach && zahl(e, "y") && zahl(e, "h")) {
      const double y = e["y"].get<double>();
      const double h = e["h"].get<double>();
      const long long y0 = intern::_zeile_um(y, von, nach);
      const long long y1 = intern::_zeile_um(y + h, von, nach);
      kopie["y"] = y0;
      kopie["h"] = std::max(1LL, y1 - y0);
    }
    ergebnis.push_back(std::move(kopie));
  }
  return ergebnis;
}

}  // namespace quorvel::startseite::raster
