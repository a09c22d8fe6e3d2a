#include "audio/mikro_profil.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

#include "audio/mikro_mass.h"
#include "core/json_lose.h"
#include "core/text/utf.h"
#include "core/text/utf8_text.h"
#include "dictation/audio/geraete_schluessel.h"

namespace quorvel::mikro_profil {

using Json = nlohmann::ordered_json;
using json_lose::wahr;

namespace {

Json bestand(const config::Quelle& cfg) {
  try {
    Json wert = cfg.get(K_PROFILE, Json::object());
    if (wert.is_object()) return wert;
  } catch (...) {
  }
  return Json::object();
}

std::string gleicher_schluessel(const Json& b, const std::string& k) {
  if (k.empty() || b.contains(k)) return k;
  const std::u32string k32 = text::from_utf8(k);
  std::vector<std::string> treffer;
  for (const auto& [s, _] : b.items()) {
    const std::u32string s32 = text::from_utf8(s);
    if (std::min(s32.size(), k32.size()) < KAPP_MIN) continue;
    const auto& kurz = s32.size() < k32.size() ? s32 : k32;
    const auto& lang = s32.size() < k32.size() ? k32 : s32;
    if (std::equal(kurz.begin(), kurz.end(), lang.begin())) treffer.push_back(s);
  }
  return treffer.size() == 1 ? treffer.front() : k;
}

Json als_json(const Profil& p, const std::string& name) {
  return Json{{"lautstaerke_db", p.lautstaerke_db},
              {"kanal", p.kanal},
              {"schnittstelle", p.schnittstelle},
              {"gefragt", p.gefragt},
              {"geraet", name}};
}

Profil ueber(Profil p, const Werte& w) {
  Json roh = Json{{"lautstaerke_db", p.lautstaerke_db},
                  {"kanal", p.kanal},
                  {"schnittstelle", p.schnittstelle},
                  {"gefragt", p.gefragt}};
  if (w.lautstaerke_db) roh["lautstaerke_db"] = *w.lautstaerke_db;
  if (w.kanal) roh["kanal"] = *w.kanal;
  if (w.schnittstelle) roh["schnittstelle"] = *w.schnittstelle;
  if (w.gefragt) roh["gefragt"] = *w.gefragt;
  return sauber(roh);
}

}  // namespace

std::string schluessel(const std::string& name) { return audio::geraete_schluessel(name); }

Profil sauber(const Json& roh) {
  Profil p;
  if (!roh.is_object()) return p;
  if (const auto it = roh.find("lautstaerke_db"); it != roh.end() && wahr(*it)) {
    const std::optional<double> z = json_lose::als_zahl(*it);
    if (z && std::isfinite(*z))
      p.lautstaerke_db = static_cast<int>(std::clamp(std::nearbyint(*z), double(LAUT_MIN_DB), double(LAUT_MAX_DB)));
  }
  if (const auto it = roh.find("kanal"); it != roh.end() && wahr(*it)) {
    const std::optional<long long> k = json_lose::als_ganz(*it);
    if (k && *k >= 0 && *k <= 64) p.kanal = static_cast<int>(*k);
  }
  if (const auto it = roh.find("schnittstelle"); it != roh.end() && wahr(*it)) {
    const std::string text = it->is_string() ? it->get<std::string>() : it->dump();
    const std::string klein = text::lower_utf8(text);
    for (const char* s : SCHNITTSTELLEN)
      if (klein == s) p.schnittstelle = klein;
  }
  if (const auto it = roh.find("gefragt"); it != roh.end()) p.gefragt = wahr(*it);
  return p;
}

Profil lade(const config::Quelle& cfg, const std::string& name) {
  const std::string k = schluessel(name);
  if (k.empty()) return WERK;
  const Json b = bestand(cfg);
  const std::string g = gleicher_schluessel(b, k);
  const auto it = b.find(g);
  return it == b.end() ? WERK : sauber(*it);
}

bool setze(config::Einstellungen& cfg, const std::string& name, const Json& werte) {
  if (schluessel(name).empty()) return false;
  std::set<std::string> fremd;
  Werte w;
  if (werte.is_object()) {
    for (const auto& [feld, wert] : werte.items()) {
      if (feld == "lautstaerke_db") w.lautstaerke_db = wert;
      else if (feld == "kanal") w.kanal = wert;
      else if (feld == "schnittstelle") w.schnittstelle = wert;
      else if (feld == "gefragt") w.gefragt = wert;
      else fremd.insert(feld);
    }
  }
  if (!fremd.empty()) {
    std::string text = "unbekannte Profilwerte: ";
    bool erst = true;
    for (const std::string& f : fremd) {
      text += (erst ? "" : ", ") + f;
      erst = false;
    }
    throw std::out_of_range(text);
  }
  return setze(cfg, name, w);
}

bool setze(config::Einstellungen& cfg, const std::string& name, const Werte& werte) {
  const std::string k0 = schluessel(name);
  if (k0.empty()) return false;
  Json kopie = bestand(cfg);
  const std::string k = gleicher_schluessel(kopie, k0);
  const bool da = kopie.contains(k);
  const Profil alt = da ? sauber(kopie[k]) : WERK;
  const Profil neu = ueber(alt, werte);
  const bool werk = neu == WERK;
  if (neu == alt && da == !werk) return false;
  if (!werk) {
    kopie[k] = als_json(neu, name);
    while (kopie.size() > MAX_GERAETE) {
      std::string erster;
      for (const auto& [s, _] : kopie.items())
        if (s != k) {
          erster = s;
          break;
        }
      kopie.erase(erster);
    }
  } else {
    kopie.erase(k);
  }
  cfg.set(K_PROFILE, kopie);
  return true;
}

bool vergiss(config::Einstellungen& cfg, const std::string& name) {
  const std::string k = schluessel(name);
  Json kopie = bestand(cfg);
  if (k.empty() || !kopie.contains(k)) return false;
  kopie.erase(k);
  cfg.set(K_PROFILE, kopie);
  return true;
}

int lautstaerke_db(const config::Quelle& cfg, const std::string& name) { return lade(cfg, name).lautstaerke_db; }

double verstaerkung(const config::Quelle& cfg, const std::string& name) {
  const int db = lautstaerke_db(cfg, name);
  if (db == 0) return 1.0;
  return mikro_mass::amplitude(static_cast<double>(db));
}

double schwelle_umgerechnet(double schwelle, int db_bei_messung, int db_jetzt) {
  if (db_bei_messung == db_jetzt) return schwelle;
  return schwelle * mikro_mass::amplitude(static_cast<double>(db_jetzt - db_bei_messung));
}

}  // namespace quorvel::mikro_profil
