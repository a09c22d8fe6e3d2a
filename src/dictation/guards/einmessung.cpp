#include "dictation/guards/einmessung.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

#include "core/text/chars.h"
#include "core/text/utf.h"
#include "core/json_lose.h"
#include "dictation/audio/geraete_schluessel.h"

namespace quorvel::einmessung {

using json_lose::als_ganz;
using json_lose::als_zahl;
using json_lose::wahr;

namespace {

std::u32string schluessel32(const std::string& name) { return text::from_utf8(audio::geraete_schluessel(name)); }

bool beginnt_mit(const std::u32string& text, const std::u32string& anfang) {
  return text.size() >= anfang.size() && std::equal(anfang.begin(), anfang.end(), text.begin());
}

// A field as a number with falsy values as 0.0; unreadable and non-finite
// values give the fallback.
double feld_zahl(const std::optional<Json>& eintrag, const char* feld, double sonst = 0.0) {
  if (!eintrag || !eintrag->is_object()) return sonst;
  const auto it = eintrag->find(feld);
  if (it == eintrag->end() || !wahr(*it)) return 0.0;
  const std::optional<double> z = als_zahl(*it);
  return z && std::isfinite(*z) ? *z : sonst;
}

}  // namespace

std::string geraete_schluessel(const std::string& name) { return audio::geraete_schluessel(name); }

Json bestand(const config::Quelle& cfg) {
  try {
    Json wert = cfg.get(K_EINMESSUNG, Json::object());
    if (wert.is_object()) return wert;
  } catch (...) {
  }
  return Json::object();
}

std::string eintrag_schluessel(const Json& bestand, const std::string& schluessel,
                               const std::vector<std::string>* bekannte) {
  if (schluessel.empty() || !bestand.is_object()) return {};
  if (bestand.contains(schluessel)) return schluessel;
  const std::u32string s = text::from_utf8(schluessel);
  std::vector<std::string> kurz, lang;
  for (const auto& [k, _] : bestand.items()) {
    const std::u32string k32 = text::from_utf8(k);
    if (k32.size() >= KAPP_MIN && k32.size() < s.size() && beginnt_mit(s, k32)) kurz.push_back(k);
    if (s.size() >= KAPP_MIN && k32.size() > s.size() && beginnt_mit(k32, s)) lang.push_back(k);
  }
  if (kurz.size() + lang.size() != 1) return {};
  const std::string kandidat = kurz.empty() ? lang.front() : kurz.front();
  if (!bekannte) return kandidat;
  const std::u32string schnitt = text::from_utf8(kurz.empty() ? schluessel : kandidat);
  std::set<std::u32string> schluessel_da;
  for (const std::string& name : *bekannte) schluessel_da.insert(schluessel32(name));
  const auto treffer = std::count_if(schluessel_da.begin(), schluessel_da.end(),
                                     [&](const std::u32string& k) { return beginnt_mit(k, schnitt); });
  return treffer == 1 ? kandidat : std::string();
}

std::optional<Json> eintrag(const config::Quelle& cfg, const std::string& geraet,
                            const std::vector<std::string>* bekannte) {
  const std::string schluessel = geraete_schluessel(geraet);
  if (schluessel.empty()) return std::nullopt;
  const Json b = bestand(cfg);
  const std::string k = eintrag_schluessel(b, schluessel, bekannte);
  if (k.empty()) return std::nullopt;
  const Json& wert = b.at(k);
  if (!wert.is_object()) return std::nullopt;
  return wert;
}

std::optional<Json> lade(const config::Quelle& cfg, const std::string& geraet) {
  std::optional<Json> e = eintrag(cfg, geraet);
  if (!e) return std::nullopt;
  const auto fassung = e->contains("fassung") ? als_ganz((*e)["fassung"]) : std::optional<long long>(0);
  if (!fassung || *fassung != FASSUNG) return std::nullopt;
  const std::optional<double> schwelle = e->contains("schwelle") ? als_zahl((*e)["schwelle"]) : 0.0;
  if (!schwelle || !(*schwelle >= SCHWELLE_MIN && *schwelle <= SCHWELLE_MAX)) return std::nullopt;
  return e;
}

std::optional<double> schwelle_fuer(const config::Quelle& cfg, const std::string& geraet) {
  const std::optional<Json> e = lade(cfg, geraet);
  if (!e) return std::nullopt;
  return als_zahl((*e)["schwelle"]);
}

int stufe_fuer(const config::Quelle& cfg, const std::string& geraet) {
  const std::optional<Json> e = lade(cfg, geraet);
  if (!e || !e->contains("stufe")) return 0;
  const std::optional<long long> s = als_ganz((*e)["stufe"]);
  if (!s || *s < -1000 || *s > 1000) return 0;
  return static_cast<int>(*s);
}

bool auto_fuer(const config::Quelle& cfg, const std::string& geraet) {
  const std::optional<Json> e = eintrag(cfg, geraet);
  if (!e || e->empty()) return true;
  const auto it = e->find("auto");
  return it == e->end() || wahr(*it);
}

double hand_fuer(const config::Quelle& cfg, const std::string& geraet) { return feld_zahl(eintrag(cfg, geraet), "hand"); }
double geprueft_fuer(const config::Quelle& cfg, const std::string& geraet) {
  return feld_zahl(eintrag(cfg, geraet), "geprueft");
}
double raum_probe_fuer(const config::Quelle& cfg, const std::string& geraet) {
  return feld_zahl(eintrag(cfg, geraet), "raum_probe");
}
double leise_spitze_fuer(const config::Quelle& cfg, const std::string& geraet) {
  return feld_zahl(eintrag(cfg, geraet), "leise_spitze");
}

void kappen(Json& b) {
  if (!b.is_object() || b.size() <= MAX_GERAETE) return;
  std::vector<std::pair<double, std::string>> alter;
  for (const auto& [k, v] : b.items()) {
    double stand = 0.0;
    // A damaged entry counts as the oldest.
    if (v.is_object() && v.contains("stand") && wahr(v["stand"])) {
      const std::optional<double> z = als_zahl(v["stand"]);
      if (z && std::isfinite(*z)) stand = *z;
    }
    alter.emplace_back(stand, k);
  }
  std::stable_sort(alter.begin(), alter.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  const std::size_t weg = b.size() - MAX_GERAETE;
  for (std::size_t i = 0; i < weg; ++i) b.erase(alter[i].second);
}

bool speichere(config::Einstellungen& cfg, const std::string& geraet, const Ergebnis& ergebnis,
               std::optional<double> jetzt) {
  if (!ergebnis.ok || !ergebnis.schwelle || *ergebnis.schwelle == 0.0) return false;
  const std::string schluessel = geraete_schluessel(geraet);
  if (schluessel.empty()) return false;
  Json kopie = bestand(cfg);
  kopie[schluessel] = ergebnis.als_eintrag(geraet, jetzt);
  kappen(kopie);
  cfg.set(K_EINMESSUNG, kopie);
  return true;
}

bool speichere_schwelle(config::Einstellungen& cfg, const std::string& geraet, bool automatisch, double hand,
                        std::optional<double> jetzt) {
  const std::string schluessel = geraete_schluessel(geraet);
  if (schluessel.empty()) return false;
  Json kopie = bestand(cfg);
  Json e = eintrag(cfg, geraet).value_or(Json::object());
  if (!e.empty()) e["geraet"] = geraet;
  const double hand_wert = std::isfinite(hand) ? hand : 0.0;
  if (e.empty()) {
    if (automatisch) return false;
    e["schwelle"] = 0.0;
    e["raum"] = 0.0;
    e["stimme"] = 0.0;
    e["abstand"] = 0.0;
    e["geraet"] = geraet;
    e["fassung"] = FASSUNG;
    e["stufe"] = 0;
    e["vorschlag"] = 0.0;
    e["geprueft"] = 0.0;
    e["stand"] = jetzt.value_or(jetzt_s());
  }
  e["auto"] = automatisch;
  e["hand"] = hand_wert;
  if (!automatisch && hand_wert > 0.0) {
    e["schwelle"] = std::min(SCHWELLE_MAX, std::max(SCHWELLE_MIN, hand_wert));
  } else if (automatisch) {
    double vorschlag = 0.0;
    if (e.contains("vorschlag") && wahr(e["vorschlag"])) {
      const std::optional<double> z = als_zahl(e["vorschlag"]);
      // An unreadable proposal leaves no threshold, so the default applies.
      vorschlag = z && std::isfinite(*z) ? *z : 0.0;
    }
    e["schwelle"] = vorschlag;
  }
  kopie[schluessel] = e;
  cfg.set(K_EINMESSUNG, kopie);
  return true;
}

bool vergiss(config::Einstellungen& cfg, const std::string& geraet) {
  const std::string schluessel = geraete_schluessel(geraet);
  Json kopie = bestand(cfg);
  bool weg = false;
  for (;;) {
    const std::string k = eintrag_schluessel(kopie, schluessel);
    if (k.empty()) break;
    kopie.erase(k);
    weg = true;
  }
  if (!weg) return false;
  cfg.set(K_EINMESSUNG, kopie);
  return true;
}

}  // namespace quorvel::einmessung
