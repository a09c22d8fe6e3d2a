#include "update/neuigkeiten.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/json_wert.h"
#include "core/text/utf8_text.h"

namespace quorvel::neuigkeiten {
namespace {

std::string getrimmt(std::string_view text) { return std::string(text::strip_utf8(text)); }

std::string textform(const Json& w) {
  if (w.is_null()) return {};
  return w.is_string() ? w.get<std::string>() : w.dump();
}

bool falsch(const Json& w) {
  return w.is_null() || (w.is_boolean() && !w.get<bool>()) || (w.is_number() && w.get<double>() == 0.0);
}

std::string _sprache(const std::string& code) {
  std::string s = text::lower_utf8(getrimmt(code));
  std::replace(s.begin(), s.end(), '_', '-');
  return s.substr(0, s.find('-'));
}

Json _texte(const Json& wert) {
  Json out = Json::array();
  if (!wert.is_array()) {
    if (falsch(wert) || (wert.is_string() && wert.get_ref<const std::string&>().empty())) return out;
    // A single value stands for a list of one.
    const std::string t = getrimmt(textform(wert));
    if (!t.empty() && !wert.is_object()) out.push_back(t);
    return out;
  }
  for (const auto& e : wert) {
    if (falsch(e)) continue;
    const std::string t = getrimmt(textform(e));
    if (!t.empty()) out.push_back(t);
  }
  return out;
}

Json _neu(const Json& wert) {
  Json out = Json::array();
  if (!wert.is_array()) return out;
  for (const auto& e : wert) {
    std::string titel, satz, symbol;
    if (e.is_object()) {
      titel = getrimmt(textform(e.value("titel", Json())));
      satz = getrimmt(textform(e.value("satz", Json())));
      symbol = getrimmt(textform(e.value("symbol", Json())));
    } else {
      if (e.is_null()) continue;
      titel = getrimmt(textform(e));
    }
    if (titel.empty() && satz.empty()) continue;
    const bool bekannt = std::any_of(SYMBOLE.begin(), SYMBOLE.end(), [&](const char* s) { return symbol == s; });
    out.push_back(Json{{"titel", titel.empty() ? satz : titel}, {"satz", titel.empty() ? "" : satz},
                       {"symbol", bekannt ? symbol : "bell"}});
  }
  return out;
}

std::optional<Json> _gruppen(const Json& block) {
  if (!block.is_object()) return std::nullopt;
  const bool gruppiert = block.contains("neu") || block.contains("verbessert") || block.contains("behoben");
  Json g{{"neu", Json::array()}, {"verbessert", Json::array()}, {"behoben", Json::array()}};
  if (gruppiert) {
    g["neu"] = _neu(block.value("neu", Json()));
    g["verbessert"] = _texte(block.value("verbessert", Json()));
    g["behoben"] = _texte(block.value("behoben", Json()));
  } else {
    g["verbessert"] = _texte(block.value("punkte", Json()));
  }
  if (g["neu"].empty() && g["verbessert"].empty() && g["behoben"].empty()) return std::nullopt;
  return g;
}

Json _flach(const Json& gruppen) {
  Json out = Json::array();
  for (const auto& n : gruppen["neu"]) {
    const std::string satz = n["satz"].get<std::string>();
    out.push_back(n["titel"].get<std::string>() + (satz.empty() ? "" : ": " + satz));
  }
  for (const char* g : {"verbessert", "behoben"}) {
    for (const auto& t : gruppen[g]) out.push_back(t);
  }
  return out;
}

}  // namespace

std::vector<long long> _v(const std::string& version) {
  std::vector<long long> zahlen;
  const std::string ganz = getrimmt(version);
  std::size_t ab = 0;
  while (true) {
    const std::size_t punkt = ganz.find('.', ab);
    const std::size_t laenge = punkt == std::string::npos ? punkt : punkt - ab;
    const std::string teil = getrimmt(std::string_view(ganz).substr(ab, laenge));
    const bool zahl = std::all_of(teil.begin(), teil.end(), [](char c) { return c >= '0' && c <= '9'; });
    // Beyond 18 digits a piece no longer fits the number type.
    if (teil.empty() || teil.size() > 18 || !zahl) return {0};
    zahlen.push_back(std::stoll(teil));
    if (punkt == std::string::npos) return zahlen;
    ab = punkt + 1;
  }
}

std::string gesehen(const config::Config& cfg) noexcept {
  try {
    return getrimmt(json_wert::text_oder_leer(cfg.get(K_GESEHEN, "")));
  } catch (...) {
    return "";
  }
}

bool ausstehend(const config::Config& cfg, const std::string& version) {
  const std::string merk = gesehen(cfg);
  return !merk.empty() && _v(version) > _v(merk);
}

bool beim_start(config::Config& cfg, const std::string& version, const std::string& letzte_vorher,
                const std::string& /*grund*/) {
  const std::string jetzt = getrimmt(version);
  if (jetzt.empty()) return false;
  if (gesehen(cfg).empty()) {
    const std::string vorher = getrimmt(letzte_vorher);
    cfg.set(K_GESEHEN, nlohmann::ordered_json(!vorher.empty() && _v(vorher) < _v(jetzt) ? vorher : jetzt));
  }
  return ausstehend(cfg, jetzt);
}

}  // namespace quorvel::neuigkeiten

namespace quorvel::neuigkeiten {

void als_gesehen(config::Config& cfg, const std::string& version) {
  const std::string v = getrimmt(version);
  if (!v.empty() && _v(v) > _v(gesehen(cfg))) cfg.set(K_GESEHEN, Json(v));
}

bool darf_jetzt(const std::string& zustand, std::optional<double> sek_seit_diktat, bool fenster_offen,
                bool fenster_aktiv, bool gesperrt) {
  if (!fenster_offen || !fenster_aktiv || gesperrt) return false;
  if (!zustand.empty() && zustand != "idle") return false;
  return !sek_seit_diktat || *sek_seit_diktat >= RUHE_NACH_DIKTAT_S;
}

Json texte(const Json& eintrag, const std::string& sprache) {
  const std::string code = _sprache(sprache);
  const Json bloecke = eintrag.is_object() && eintrag.contains("neuigkeiten") && eintrag["neuigkeiten"].is_object()
                           ? eintrag["neuigkeiten"]
                           : Json::object();
  const auto feld = [&](const char* k) { return eintrag.is_object() ? eintrag.value(k, Json()) : Json(); };
  std::optional<Json> g = bloecke.contains(code) ? _gruppen(bloecke[code]) : std::nullopt;
  if (!g && code == "de") g = _gruppen(Json{{"punkte", feld("aenderungen_de")}});
  if (!g && bloecke.contains("en")) g = _gruppen(bloecke["en"]);
  if (!g) g = _gruppen(Json{{"punkte", feld("aenderungen")}});
  if (!g) return Json{{"neu", Json::array()}, {"verbessert", Json::array()}, {"behoben", Json::array()}};
  return *g;
}

std::optional<Json> sammle(const Json& manifest, const std::string& installiert, const std::string& bisher,
                           const std::string& sprache) {
  if (!manifest.is_object()) return std::nullopt;
  const auto oben = _v(installiert), unten = _v(bisher);
  std::vector<Json> verpasst;
  if (const auto it = manifest.find("versionen"); it != manifest.end() && it->is_array()) {
    for (const auto& e : *it) {
      if (!e.is_object()) continue;
      const auto v = _v(textform(e.value("version", Json())));
      if (unten < v && v <= oben) verpasst.push_back(e);
    }
  }
  if (verpasst.empty()) return std::nullopt;
  std::stable_sort(verpasst.begin(), verpasst.end(), [](const Json& a, const Json& b) {
    return _v(textform(a.value("version", Json()))) > _v(textform(b.value("version", Json())));
  });
  const Json haupt = texte(verpasst.front(), sprache);
  Json frueher = Json::array();
  for (std::size_t i = 1; i < verpasst.size() && i <= MAX_FRUEHER; ++i) {
    const Json punkte = _flach(texte(verpasst[i], sprache));
    if (punkte.empty()) continue;
    frueher.push_back(Json{{"version", textform(verpasst[i].value("version", Json()))},
                           {"datum", textform(verpasst[i].value("datum", Json()))},
                           {"punkte", punkte}});
  }
  if (haupt["neu"].empty() && haupt["verbessert"].empty() && haupt["behoben"].empty() && frueher.empty())
    return std::nullopt;
  return Json{{"version", textform(verpasst.front().value("version", Json()))},
              {"datum", textform(verpasst.front().value("datum", Json()))},
              {"neu", haupt["neu"]},
              {"verbessert", haupt["verbessert"]},
              {"behoben", haupt["behoben"]},
              {"frueher", frueher}};
}

}  // namespace quorvel::neuigkeiten
