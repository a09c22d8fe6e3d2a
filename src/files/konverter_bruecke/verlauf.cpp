// Several voice messages as one conversation, a folder's media for the
// tile, the jump to a finished transcript's recording, and the list of all
// targets.
#include <algorithm>
#include <set>

#include "core/zufall.h"
#include "files/konverter/ziele.h"
#include "files/konverter/ziele_verstehen.h"
#include "files/konverter_bruecke/konverter_bruecke.h"
#include "files/konverter_bruecke/nachbarn.h"
#include "files/konverter_bruecke/tabellen.h"
#include "files/konverter_bruecke/zustand.h"
#include "platform/path_shape.h"

namespace quorvel::konverter_bruecke {
namespace {

namespace fs = std::filesystem;
using konverter::erkennung::Typ;
using konverter::texte::T;

QVariantMap eintrag(const std::string& id, const T& name, const std::string& gruppe, const std::string& gruppe_key) {
  return {{"id", QString::fromStdString(id)},
          {"name", QString::fromStdString(name.text())},
          {"nameT", satz_map(name)},
          {"gruppe", QString::fromStdString(gruppe)},
          {"gruppeT", QVariantMap{{"k", QString::fromStdString(gruppe_key)}, {"p", QVariantMap()}}}};
}

bool ist_sitzungskennung(const std::string& k) {
  return k.size() == 32 && std::all_of(k.begin(), k.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

QString KonverterBruecke::mehrereAlsVerlauf(const QVariantList& auftragIds, const QString& zielId) {
  std::vector<Akte> akten;
  for (const QVariant& id : auftragIds) {
    if (auto a = akte(id.toString())) akten.push_back(std::move(*a));
  }
  const auto ziel = konverter::ziele_verstehen::finde(zielId.toStdString());
  const auto verlauf = verlauf_ziele();
  if (!ziel || akten.size() < 2 || std::find(verlauf.begin(), verlauf.end(), ziel->id) == verlauf.end()) return {};
  for (const Akte& a : akten) {
    if ((a.erkannt.typ != Typ::AUDIO && a.erkannt.typ != Typ::VIDEO) || !a.erkannt.lesbar) return {};
  }
  std::vector<fs::path> pfade;
  for (const Akte& a : akten) pfade.push_back(a.pfad);
  try {
    if (!nachbarn().abschrift_sortiere) throw std::logic_error("Abschrift fehlt");
    pfade = nachbarn().abschrift_sortiere(pfade);
  } catch (...) {
    log_fehler("Konverter: Reihenfolge nicht bestimmt", std::current_exception());
    pfade.clear();
    for (const Akte& a : akten) pfade.push_back(a.pfad);
  }
  if (pfade.empty()) return {};
  const std::string erster = platform::vergleichsform(pfade.front().string());
  const auto vorn = std::find_if(akten.begin(), akten.end(),
                                 [&](const Akte& a) { return platform::vergleichsform(a.pfad.string()) == erster; });
  if (vorn == akten.end()) return {};
  const std::string neu = zufall::hex(6);
  std::lock_guard l(z_->lock);
  z_->akten[neu] = Akte{pfade.front(), vorn->erkannt, pfade, nlohmann::ordered_json{{"verlauf", true}}};
  return QString::fromStdString(neu);
}

QVariantList KonverterBruecke::ordnerDateien(const QString& pfad) {
  QVariantList out;
  for (const auto& p : ordner_medien(pfad_aus(pfad))) out.append(QString::fromStdString(p.string()));
  return out;
}

bool KonverterBruecke::abschriftOeffnen(const QString& sitzungId) {
  const std::string kennung = sitzungId.toStdString();
  if (!ist_sitzungskennung(kennung)) return false;
  try {
    std::error_code ec;
    if (!fs::is_regular_file(nachbarn().sitzungen_ordner() / kennung / "sitzung.json", ec) || ec) return false;
  } catch (...) {
    return false;
  }
  Q_EMIT abschriftOeffnenAngefordert(sitzungId);
  return true;
}

QVariantList KonverterBruecke::alleZiele() {
  QVariantList out;
  std::set<std::string> registriert;
  for (const auto& v : konverter::ziele_verstehen::alle()) {
    registriert.insert(v->id);
    out.append(eintrag(v->id, v->name, "Verstehen", "konv.gruppe.verstehen"));
  }
  for (const auto& t : tabellen::TONWERK_VERSTEHEN()) {
    if (registriert.count(t.id)) continue;
    out.append(eintrag(t.id, T("tonwerk.ziel." + t.id, t.name), "Verstehen", "tonwerk.gruppe.verstehen"));
  }
  out.append(eintrag("klein", T("konv.ziel.klein", "Kleiner machen"), "Allgemein", "konv.gruppe.allgemein"));
  for (const auto& d : konverter::ziele::DEFS()) {
    const std::string art(konverter::erkennung::wert(d.typ));
    const std::string gruppe = d.typ == Typ::UNBEKANNT ? "Sonstige" : tabellen::TYP_NAME(d.typ);
    out.append(eintrag(d.id, T("konv.ziel." + d.id, d.name), gruppe, "konv.wahl.typ." + art));
  }
  for (const auto& t : tabellen::TONWERK_UMWANDELN()) {
    out.append(eintrag(t.id, T("tonwerk.ziel." + t.id, t.name), "Ton und Video", "tonwerk.gruppe.tonvideo"));
  }
  return out;
}

}  // namespace quorvel::konverter_bruecke
