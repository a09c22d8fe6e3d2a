#include <algorithm>
#include <map>

#include "ui/startseite/raster/raster.h"

namespace quorvel::startseite::raster {
namespace {

struct Platz {
  Json eintrag;
  bool neu = false;  // taken from the default grid, not from the list
};

// Mandatory blocks first, each group in catalogue order.
const std::vector<std::string>& reihe() {
  static const std::vector<std::string> r = [] {
    std::vector<std::string> ids;
    for (bool pflicht : {true, false}) {
      for (const auto& b : KATALOG()) {
        if (b.pflicht == pflicht) ids.push_back(b.id);
      }
    }
    return ids;
  }();
  return r;
}

Rechteck rechteck_von(const Json& e) {
  return {e["x"].get<long long>(), e["y"].get<long long>(), e["w"].get<long long>(), e["h"].get<long long>()};
}

}  // namespace

namespace intern {

Json _sauber_eintrag(const Json& roh, long long zeilen) {
  const std::string bid = roh["id"].get<std::string>();
  const Baustein& b = *baustein(bid);
  const Grenzen g = grenzen(bid, zeilen);
  const auto wert = [&](const char* k) { return roh.contains(k) ? roh[k] : Json(); };
  const long long w = std::max(std::min(_ganz(wert("w"), g.min_w), g.max_w), g.min_w);
  const long long h = std::max(std::min(_ganz(wert("h"), g.min_h), g.max_h), g.min_h);
  const long long x = std::max(std::min(_ganz(wert("x"), 0), SPALTEN - w), 0LL);
  const long long y = std::max(std::min(_ganz(wert("y"), 0), zeilen - h), 0LL);
  const Json sichtbar = wert("sichtbar");
  Json e = Json::object();
  e["id"] = bid;
  e["x"] = x;
  e["y"] = y;
  e["w"] = w;
  e["h"] = h;
  e["sichtbar"] = b.pflicht || !sichtbar.is_boolean() || sichtbar.get<bool>();
  return e;
}

std::pair<Json, bool> _normalisieren(const Json& liste, std::string_view klasse, bool pflicht_klein,
                                     long long zeilen) {
  std::map<std::string, Platz> erfasst;
  if (liste.is_array()) {
    for (const Json& roh : liste) {
      if (!roh.is_object() || !roh.contains("id") || !roh["id"].is_string()) continue;
      const std::string& bid = roh["id"].get_ref<const std::string&>();
      if (baustein(bid) == nullptr || erfasst.count(bid) != 0) continue;
      erfasst[bid] = Platz{_sauber_eintrag(roh, zeilen), false};
    }
  }
  if (pflicht_klein) {
    for (auto& [bid, platz] : erfasst) {
      if (!baustein(bid)->pflicht) continue;
      const Grenzen g = grenzen(bid, zeilen);
      platz.eintrag["w"] = g.min_w;
      platz.eintrag["h"] = g.min_h;
    }
  }
  for (const Json& e : standard_raster(klasse, zeilen)) {
    const std::string bid = e["id"].get<std::string>();
    if (erfasst.count(bid) == 0) erfasst[bid] = Platz{e, true};
  }

  std::vector<Rechteck> belegt;
  bool ok = true;
  for (const std::string& bid : reihe()) {
    Platz& platz = erfasst.at(bid);
    Json& e = platz.eintrag;
    const bool pflicht = baustein(bid)->pflicht;
    if (!e["sichtbar"].get<bool>()) continue;
    const Rechteck r = rechteck_von(e);
    if (frei(belegt, r.x, r.y, r.w, r.h, zeilen)) {
      belegt.push_back(r);
      continue;
    }
    if (platz.neu && !pflicht) {
      e["sichtbar"] = false;
      continue;
    }
    Rechteck ziel = r;
    auto ort = naechster_freier_platz(belegt, r.x, r.y, r.w, r.h, zeilen);
    if (!ort) {
      const Grenzen g = grenzen(bid, zeilen);
      ort = naechster_freier_platz(belegt, r.x, r.y, g.min_w, g.min_h, zeilen);
      ziel.w = g.min_w;
      ziel.h = g.min_h;
    }
    if (ort) {
      ziel.x = ort->first;
      ziel.y = ort->second;
      e["x"] = ziel.x;
      e["y"] = ziel.y;
      e["w"] = ziel.w;
      e["h"] = ziel.h;
      belegt.push_back(ziel);
    } else if (pflicht) {
      ok = false;
    } else {
      e["sichtbar"] = false;
    }
  }

  Json raster = Json::array();
  for (const auto& b : KATALOG()) raster.push_back(std::move(erfasst.at(b.id).eintrag));
  return {std::move(raster), ok};
}

}  // namespace intern

Json normalisieren(const Json& liste, std::string_view klasse, const Json& zeilen) {
  const long long z = intern::_zeilen_ok(zeilen);
  auto [raster, ok] = intern::_normalisieren(liste, klasse, false, z);
  if (ok) return raster;
  return intern::_normalisieren(liste, klasse, true, z).first;
}

}  // namespace quorvel::startseite::raster
