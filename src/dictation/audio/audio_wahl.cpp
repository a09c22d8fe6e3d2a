#include "dictation/audio/audio_wahl.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>

#include "core/json_text.h"
#include "core/text/chars.h"
#include "core/text/utf.h"
#include "dictation/audio/geraetenamen.h"

namespace quorvel::audio_wahl {
namespace {

// A value's text form, empty for one without truth.
std::string text(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null() || (v.is_boolean() && !v.get<bool>())) return {};
  if (v.is_number() && v.get<double>() == 0.0) return {};
  return json_text::dump(v);
}

std::string feld(const Json& objekt, const char* key) {
  return objekt.is_object() && objekt.contains(key) ? text(objekt[key]) : std::string();
}

std::string gestutzt(const std::string& s) { return quorvel::text::to_utf8(quorvel::text::strip(quorvel::text::from_utf8(s))); }

std::optional<int> index_von(const Json& g) {
  return g.is_object() && g.contains("index") ? _nummer(g["index"]) : std::nullopt;
}

Wahl mit_geraet(const Json& g, std::optional<int> nummer, const char* stand, std::string gewuenscht) {
  Wahl w;
  w.nummer = nummer;
  w.name = feld(g, "name");
  w.stand = stand;
  w.kennung = kennung_von(g);
  w.gewuenscht = std::move(gewuenscht);
  return w;
}

Wahl ohne_geraet(const char* stand, std::string gewuenscht) {
  Wahl w;
  w.stand = stand;
  w.gewuenscht = std::move(gewuenscht);
  return w;
}

std::mutex laufend_lock;
Laufend laufend_stand;

}  // namespace

bool Wahl::sicher() const {
  return stand == STAND_STANDARD || stand == STAND_GENAU || stand == STAND_GEWANDERT || stand == STAND_GELERNT;
}

std::string vergleichsname(const Json& name) { return audio::vergleichsform(text(name)); }

std::optional<int> _nummer(const Json& wert) {
  if (wert.is_null() || wert.is_boolean() || wert.is_object() || wert.is_array()) return std::nullopt;
  double zahl;
  if (wert.is_number()) {
    zahl = wert.get<double>();
  } else {
    // A decimal numeral only: no hexadecimal form, and a decimal point
    // whatever the process locale says.
    std::string s = gestutzt(wert.get<std::string>());
    if (s.starts_with('+')) s.erase(0, 1);
    if (s.empty() || s.front() == '+') return std::nullopt;
    const auto [ende, ec] = std::from_chars(s.data(), s.data() + s.size(), zahl);
    if (ec != std::errc() || ende != s.data() + s.size()) return std::nullopt;
  }
  if (!std::isfinite(zahl)) return std::nullopt;
  const double ganz = std::trunc(zahl);
  if (ganz < 0 || ganz > 2147483647.0) return std::nullopt;
  return static_cast<int>(ganz);
}

std::optional<Json> kennung_von(const Json& g) {
  if (!g.is_object()) return std::nullopt;
  const std::string name = feld(g, "name");
  if (vergleichsname(name).empty()) return std::nullopt;
  int nummer = -1;
  if (g.contains("index")) {
    const Json& i = g["index"];
    if (i.is_number_integer() || i.is_boolean()) {
      nummer = i.is_boolean() ? static_cast<int>(i.get<bool>()) : i.get<int>();
    } else if (i.is_number_float() && std::isfinite(i.get<double>())) {
      nummer = static_cast<int>(std::trunc(i.get<double>()));
    } else if (i.is_string()) {
      const std::string s = gestutzt(i.get<std::string>());
      char* ende = nullptr;
      const long v = std::strtol(s.c_str(), &ende, 10);
      if (!s.empty() && ende == s.c_str() + s.size()) nummer = static_cast<int>(v);
    }
  }
  return Json{{"name", name}, {"hostapi", feld(g, "hostapi")}, {"nummer", nummer}};
}

bool passt(const Json& kennung, const Json& geraet) {
  if (!kennung.is_object() || !geraet.is_object()) return false;
  const std::string a = vergleichsname(feld(kennung, "name"));
  if (a.empty() || a != vergleichsname(feld(geraet, "name"))) return false;
  const std::string gemerkt = feld(kennung, "hostapi");
  return gemerkt.empty() || vergleichsname(gemerkt) == vergleichsname(feld(geraet, "hostapi"));
}

Wahl aufloesen(const Json& gewuenscht, const Json& kennung, const Json& geraete) {
  std::vector<Json> liste;
  if (geraete.is_array()) {
    for (const Json& g : geraete) {
      if (g.is_object()) liste.push_back(g);
    }
  }
  const auto nummer = _nummer(gewuenscht);
  if (!nummer) return ohne_geraet(STAND_STANDARD, {});
  const bool hat_kennung = kennung.is_object() && !kennung.empty();
  if (liste.empty()) return ohne_geraet(STAND_LEER, kennung.is_object() ? feld(kennung, "name") : std::string());
  std::map<int, const Json*> nach_nummer;
  for (const Json& g : liste) {
    if (auto n = index_von(g)) nach_nummer.emplace(*n, &g);
  }
  const auto platz = nach_nummer.find(*nummer);
  const Json* am_platz = platz == nach_nummer.end() ? nullptr : platz->second;
  if (!hat_kennung) {
    return am_platz ? mit_geraet(*am_platz, nummer, STAND_GELERNT, feld(*am_platz, "name"))
                    : ohne_geraet(STAND_WEG, {});
  }
  const std::string gewuenschter_name = feld(kennung, "name");
  const auto gemerkte_nummer = kennung.contains("nummer") ? _nummer(kennung["nummer"]) : std::nullopt;
  if (gemerkte_nummer && *gemerkte_nummer != *nummer) {
    return am_platz ? mit_geraet(*am_platz, nummer, STAND_GELERNT, feld(*am_platz, "name"))
                    : ohne_geraet(STAND_WEG, gewuenschter_name);
  }
  if (am_platz && passt(kennung, *am_platz)) return mit_geraet(*am_platz, nummer, STAND_GENAU, gewuenschter_name);
  std::vector<const Json*> treffer;
  for (const Json& g : liste) {
    if (passt(kennung, g)) treffer.push_back(&g);
  }
  if (treffer.empty()) return ohne_geraet(STAND_WEG, gewuenschter_name);
  if (treffer.size() == 1) {
    return mit_geraet(*treffer[0], index_von(*treffer[0]), STAND_GEWANDERT, gewuenschter_name);
  }
  std::vector<int> nummern;
  for (const Json* g : treffer) {
    if (auto n = index_von(*g)) nummern.push_back(*n);
  }
  std::sort(nummern.begin(), nummern.end());
  std::optional<int> ziel;
  if (gemerkte_nummer && std::count(nummern.begin(), nummern.end(), *gemerkte_nummer)) {
    ziel = gemerkte_nummer;
  } else if (!nummern.empty()) {
    ziel = nummern.front();
  }
  const Json* geoeffnet = treffer[0];
  if (ziel && nach_nummer.contains(*ziel)) geoeffnet = nach_nummer[*ziel];
  Wahl w = mit_geraet(*geoeffnet, ziel, STAND_MEHRDEUTIG, gewuenschter_name);
  w.zwillinge = std::move(nummern);
  return w;
}

Json als_json(const std::vector<audio::Eingabegeraet>& geraete) {
  Json out = Json::array();
  for (const auto& g : geraete) {
    out.push_back({{"index", g.index}, {"name", g.name}, {"default_sr", g.default_sr}, {"hostapi", g.hostapi},
                   {"anzeige", g.anzeige}});
  }
  return out;
}

Wahl aus_config(const config::Quelle& cfg, const Json& geraete) {
  const auto lesen = [&](const char* key) {
    try {
      return cfg.get(key, nullptr);
    } catch (...) {
      return Json();
    }
  };
  return aufloesen(lesen(K_WAHL), lesen(K_KENNUNG), geraete);
}

std::string stand_aus_config(const config::Quelle& cfg, const Json& geraete) { return aus_config(cfg, geraete).stand; }

bool merken(config::Einstellungen& cfg, const std::optional<Wahl>& wahl) {
  if (!wahl) return false;
  Json neu_nummer, neu_kennung;
  if (wahl->stand == STAND_STANDARD) {
    // both none: an identifier left standing would take part again later
  } else if (STAENDE_MERKBAR.contains(wahl->stand)) {
    if (wahl->nummer) neu_nummer = *wahl->nummer;
    if (wahl->kennung) neu_kennung = *wahl->kennung;
  } else {
    return false;  // an unplugged microphone must not erase the choice
  }
  try {
    const auto alt_nummer = _nummer(cfg.get(K_WAHL, nullptr));
    const Json alt_kennung = cfg.get(K_KENNUNG, nullptr);
    const Json alt = alt_nummer ? Json(*alt_nummer) : Json();
    if (alt == neu_nummer && json_text::equal_ignoring_order(alt_kennung, neu_kennung)) return false;
    cfg.set(K_WAHL, neu_nummer);
    cfg.set(K_KENNUNG, neu_kennung);
    return true;
  } catch (...) {
    return false;
  }
}

void laufend_setzen(const std::string& name, const std::string& hostapi, const std::string& erwartet, bool fehlt) {
  const double zeit =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  std::lock_guard l(laufend_lock);
  laufend_stand = {name, hostapi, erwartet, fehlt, zeit};
}

Laufend laufend() {
  std::lock_guard l(laufend_lock);
  return laufend_stand;
}

}  // namespace quorvel::audio_wahl
