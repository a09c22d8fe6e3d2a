// The tile's rule: input kind, target and quality level, each validated,
// saved at once and signalled.
#include "files/konverter/ziele.h"
#include "files/konverter/ziele_tonwerk/ziele_tonwerk.h"
#include "files/konverter/ziele_verstehen.h"
#include "files/konverter_bruecke/konverter_bruecke.h"
#include "files/konverter_bruecke/tabellen.h"
#include "files/konverter_bruecke/zustand.h"

namespace quorvel::konverter_bruecke {
namespace {

namespace tab = tabellen;

// An empty or false value reads as "", a text as itself, anything else as
// its JSON text.
std::string als_text(const nlohmann::ordered_json& w) {
  if (w.is_null() || (w.is_boolean() && !w.get<bool>())) return {};
  if (w.is_string()) return w.get<std::string>();
  return w.dump();
}

QVariantMap leerer_satz(const std::string& key = {}) { return {{"k", QString::fromStdString(key)}, {"p", QVariantMap()}}; }

QVariantMap eintrag(const QString& ziel_id, const QString& stufe, const QString& format, const QString& name,
                    const std::string& name_key, const QString& zusatz, const std::string& zusatz_key) {
  return {{"zielId", ziel_id}, {"stufe", stufe},  {"format", format},
          {"name", name},      {"nameT", leerer_satz(name_key)},
          {"zusatz", zusatz},  {"zusatzT", leerer_satz(zusatz_key)}};
}

}  // namespace

bool KonverterBruecke::ziel_bekannt(const std::string& v) {
  if (v.empty() || v == "klein" || konverter::ziele::def(v) != nullptr) return true;
  if (konverter::ziele_verstehen::ist_verstehen(v)) return true;
  return konverter::ziele_tonwerk::ist_tonwerk(v) && v != "schnitt";
}

std::string KonverterBruecke::lies_voreinstellung() const {
  const std::string v = als_text(cfg(std::string(tab::K_VOREINSTELLUNG), ""));
  return ziel_bekannt(v) ? v : std::string();
}

std::string KonverterBruecke::lies_stufe() const {
  const std::string s = als_text(cfg(std::string(tab::K_QUALITAET), "ausgewogen"));
  return tab::ist_stufe(s) ? s : std::string("ausgewogen");
}

std::string KonverterBruecke::lies_art() const {
  const auto gespeichert = cfg(std::string(tab::K_ART), nullptr);
  if (gespeichert.is_string() && tab::ist_regel_art(gespeichert.get<std::string>())) {
    return gespeichert.get<std::string>();
  }
  const std::string& vor = z_->voreinstellung;
  if (vor.empty() || vor == "klein") return {};
  const auto typen = tab::erwartete_typen(vor);
  if (typen.size() == 1) {
    const std::string art(konverter::erkennung::wert(typen.front()));
    if (tab::ist_regel_art(art)) return art;
  }
  return {};
}

QString KonverterBruecke::voreinstellung() const { return QString::fromStdString(z_->voreinstellung); }
QString KonverterBruecke::qualitaetStufe() const { return QString::fromStdString(z_->stufe); }
QString KonverterBruecke::eingangsart() const { return QString::fromStdString(z_->art); }

void KonverterBruecke::setVoreinstellung(const QString& wert) {
  const std::string v = wert.toStdString();
  if (!ziel_bekannt(v) || v == z_->voreinstellung) return;
  z_->voreinstellung = v;
  cfg_set(std::string(tab::K_VOREINSTELLUNG), v);
  Q_EMIT voreinstellungGeaendert();
}

void KonverterBruecke::setQualitaetStufe(const QString& wert) {
  const std::string s = wert.toStdString();
  if (!tab::ist_stufe(s) || s == z_->stufe) return;
  z_->stufe = s;
  cfg_set(std::string(tab::K_QUALITAET), s);
  Q_EMIT qualitaetStufeGeaendert();
}

bool KonverterBruecke::regelSetzen(const QString& art, const QString& zielId, const QString& stufe) {
  const std::string a = art.toStdString();
  const std::string s = stufe.toStdString();
  if (!tab::ist_regel_art(a) || !ziel_bekannt(zielId.toStdString()) || (!s.empty() && !tab::ist_stufe(s))) {
    return false;
  }
  if (a != z_->art) {
    z_->art = a;
    cfg_set(std::string(tab::K_ART), a);
    Q_EMIT eingangsartGeaendert();
  }
  setVoreinstellung(zielId);
  if (!s.empty()) setQualitaetStufe(stufe);
  return true;
}

bool KonverterBruecke::regel_will_kleiner() const {
  return tab::will_kleiner(z_->art, z_->voreinstellung, z_->stufe);
}

QVariantMap KonverterBruecke::regelOptionen() {
  QVariantList arten;
  QVariantMap ziele;
  for (const auto& art : tab::REGEL_ARTEN()) {
    const std::string schluessel = art.empty() ? "alle" : art;
    arten.append(QVariantMap{{"id", QString::fromStdString(art)},
                             {"name", QString::fromStdString(tab::art_name(art))},
                             {"nameT", leerer_satz("konv.regel.art." + schluessel)}});
    QVariantList liste{eintrag({}, {}, {}, QStringLiteral("ein Wunschformat"), "konv.regel.ziel.fragen", {}, {})};
    for (const auto& z : tab::REGEL_ZIELE()) {
      if (z.art != art) continue;
      const bool klein = z.ziel_id == "klein";
      liste.append(eintrag(QString::fromStdString(z.ziel_id), QString::fromStdString(z.stufe),
                           QString::fromStdString(z.format),
                           klein ? QStringLiteral("eine kleinere Fassung") : QString(),
                           klein ? "konv.regel.ziel.kleiner" : "", QString::fromStdString(tab::zusatz_text(z.zusatz)),
                           z.zusatz.empty() ? "" : "konv.regel.zusatz." + z.zusatz));
    }
    ziele.insert(QString::fromStdString(schluessel), liste);
  }
  return {{"arten", arten}, {"ziele", ziele}};
}

}  // namespace quorvel::konverter_bruecke
