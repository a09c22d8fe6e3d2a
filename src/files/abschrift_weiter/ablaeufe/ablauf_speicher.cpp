#include "files/abschrift_weiter/ablaeufe/ablauf_speicher.h"

#include "core/logging.h"

#include <set>

namespace quorvel::abschrift_weiter::ablaeufe {

namespace {

Json als_liste(const std::vector<Ablauf>& ablaeufe) {
  Json aus = Json::array();
  for (const Ablauf& a : ablaeufe) aus.push_back(a.als_dict());
  return aus;
}

}  // namespace

AblaufSpeicher::AblaufSpeicher(Lesen lesen, Schreiben schreiben)
    : lesen_(std::move(lesen)), schreiben_(std::move(schreiben)) {}

std::pair<std::vector<Ablauf>, bool> AblaufSpeicher::lies() const {
  std::lock_guard sperre(schloss_);
  Json roh;
  try {
    roh = lesen_ ? lesen_() : Json();
  } catch (...) {
    logging::get("abschrift_weiter.ablaeufe").warning("weiter: Ablaeufe nicht lesbar");
    return {{}, false};
  }
  std::vector<Ablauf> aus;
  if (!roh.is_array()) return {aus, true};
  std::set<std::string> gesehen;
  for (const Json& e : roh) {
    if (aus.size() >= MAX_ABLAEUFE) break;
    try {
      Ablauf a = pruefe_ablauf(e, false);
      if (!gesehen.insert(a.id).second) continue;
      aus.push_back(std::move(a));
    } catch (const AblaufFehler&) {
    }
  }
  return {aus, true};
}

std::vector<Ablauf> AblaufSpeicher::alle() const { return lies().first; }

std::optional<Ablauf> AblaufSpeicher::finde(const std::string& kennung) const {
  if (auto v = vorlage_von(kennung)) return v;
  for (Ablauf& a : alle()) {
    if (a.id == kennung) return std::move(a);
  }
  return std::nullopt;
}

Ablauf AblaufSpeicher::speichern(const Json& roh) {
  Ablauf neu = pruefe_ablauf(roh, false);
  std::lock_guard sperre(schloss_);
  auto [jetzt, gelesen] = lies();
  if (!gelesen) throw AblaufFehler("speichern");
  std::vector<Ablauf> liste;
  std::optional<std::size_t> stelle;
  for (std::size_t i = 0; i < jetzt.size(); ++i) {
    if (jetzt[i].id == neu.id) {
      if (!stelle) stelle = liste.size();
      continue;
    }
    liste.push_back(jetzt[i]);
  }
  if (!stelle && jetzt.size() >= MAX_ABLAEUFE) throw AblaufFehler("zu_viele_ablaeufe");
  liste.insert(liste.begin() + static_cast<std::ptrdiff_t>(stelle.value_or(liste.size())), neu);
  try {
    schreiben_(als_liste(liste));
  } catch (...) {
    logging::get("abschrift_weiter.ablaeufe").warning("weiter: Ablaeufe nicht gespeichert");
    throw AblaufFehler("speichern");
  }
  return neu;
}

bool AblaufSpeicher::loeschen(const std::string& kennung) {
  std::lock_guard sperre(schloss_);
  std::vector<Ablauf> jetzt = alle();
  std::vector<Ablauf> liste;
  for (Ablauf& a : jetzt) {
    if (a.id != kennung) liste.push_back(std::move(a));
  }
  if (liste.size() == jetzt.size()) return false;
  try {
    schreiben_(als_liste(liste));
  } catch (...) {
    return false;
  }
  return true;
}

std::string AblaufSpeicher::kopie_von_vorlage(const std::string& vorlage_id) {
  const auto v = vorlage_von(vorlage_id);
  if (!v) throw AblaufFehler("schritt_unbekannt");
  Json roh = v->als_dict();
  roh["id"] = neue_id();
  roh["vorlage"] = false;
  return speichern(roh).id;
}

}  // namespace quorvel::abschrift_weiter::ablaeufe
