// Jobs in the converter's queue: the start, the queue's events turned into
// the tile's signals, and the memory of each job that a rebuilt tile reads.
#include <QDir>

#include <algorithm>
#include <set>

#include "core/zufall.h"
#include "files/konverter/fehler.h"
#include "files/konverter/ziele.h"
#include "files/konverter/ziele_tonwerk/ziele_tonwerk.h"
#include "files/konverter/ziele_verstehen.h"
#include "files/konverter_bruecke/konverter_bruecke.h"
#include "files/konverter_bruecke/antwort.h"
#include "files/konverter_bruecke/nachbarn.h"
#include "files/konverter_bruecke/schaetzung.h"
#include "files/konverter_bruecke/tabellen.h"
#include "files/konverter_bruecke/zustand.h"
#include "update/papierkorb/papierkorb.h"

namespace quorvel::konverter_bruecke {
namespace {

namespace fs = std::filesystem;
namespace tab = tabellen;
using konverter::texte::T;
using konverter::warteschlange::Ereignis;

QString text(const fs::path& p) { return p.empty() ? QString() : QDir::toNativeSeparators(QString::fromStdString(p.string())); }

QVariantMap leerer_satz() { return {{"k", QString()}, {"p", QVariantMap()}}; }

QVariantMap neuer_stand(const std::string& nr, const Akte& akte, const std::string& ziel_id, const std::string& gruppe) {
  return {{"auftragId", QString::fromStdString(nr)},
          {"name", QString::fromStdString(akte.pfad.filename().string())},
          {"typ", QString::fromUtf8(konverter::erkennung::wert(akte.erkannt.typ).data())},
          {"status", "laeuft"},
          {"zielId", QString::fromStdString(ziel_id)},
          {"wert", 0.0},
          {"ergebnisPfad", QString()},
          {"vorherText", QString()},
          {"nachherText", QString()},
          {"vorherBytes", static_cast<qint64>(akte.erkannt.groesse)},
          {"nachherBytes", qint64(0)},
          {"fehlerT", leerer_satz()},
          {"fehlerText", QString()},
          {"hinweiseT", QVariantList()},
          {"verworfen", false},
          {"gruppe", QString::fromStdString(gruppe)},
          {"phase", QString()},
          {"phaseT", leerer_satz()},
          {"sitzungId", QString()},
          {"ausgaben", QStringList()},
          {"anzahlQuellen", static_cast<qint64>(std::max<std::size_t>(akte.quellen.size(), 1))}};
}

// Every value of a QML map as JSON: the targets read plain values only.
nlohmann::ordered_json als_json(const QVariantMap& m) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  for (auto it = m.begin(); it != m.end(); ++it) {
    const QVariant& v = it.value();
    const std::string k = it.key().toStdString();
    switch (v.userType()) {
      case QMetaType::Bool: j[k] = v.toBool(); break;
      case QMetaType::Int:
      case QMetaType::LongLong: j[k] = v.toLongLong(); break;
      case QMetaType::Double: j[k] = v.toDouble(); break;
      case QMetaType::QVariantMap: j[k] = als_json(v.toMap()); break;
      default: j[k] = v.toString().toStdString();
    }
  }
  return j;
}

bool in_papierkorb(const fs::path& pfad) {
  try {
    return papierkorb::in_papierkorb(pfad);
  } catch (...) {
    log_fehler("Konverter: Papierkorb nicht erreichbar", std::current_exception());
    return false;
  }
}

// The language's own name of every language the AI functions write in.
const std::vector<std::pair<std::string, std::string>>& SPRACH_NAMEN() {
  static const std::vector<std::pair<std::string, std::string>> n{
      {"en", "English"}, {"de", "Deutsch"},   {"es", "Español"}, {"fr", "Français"},          {"it", "Italiano"},
      {"pt", "Português"}, {"nl", "Nederlands"}, {"sv", "Svenska"}, {"pl", "Polski"},         {"tr", "Türkçe"},
      {"id", "Bahasa Indonesia"}, {"vi", "Tiếng Việt"}, {"ru", "Русский"}, {"uk", "Українська"}, {"ar", "العربية"},
      {"hi", "हिन्दी"}, {"th", "ไทย"}, {"ja", "日本語"}, {"ko", "한국어"}, {"zh", "中文"}};
  return n;
}

const std::string* sprach_name(const std::string& code) {
  for (const auto& [c, n] : SPRACH_NAMEN()) {
    if (c == code) return &n;
  }
  return nullptr;
}

}  // namespace

QVariantList weiter_optionen(const std::string& ziel_id) {
  if (ziel_id != "v_uebersetzt") return {};
  std::set<std::string> ki;
  try {
    if (!nachbarn().ki_sprachen) throw std::logic_error("Sprachen fehlen");
    const auto codes = nachbarn().ki_sprachen();
    ki.insert(codes.begin(), codes.end());
  } catch (...) {
    for (const auto& [c, n] : SPRACH_NAMEN()) ki.insert(c);
  }
  const std::string oberflaeche = ui_sprache();
  QVariantList werte;
  std::set<std::string> genommen;
  for (const std::string& c : {oberflaeche, std::string("en"), std::string("de"), std::string("es"), std::string("fr")}) {
    if (werte.size() == 4) break;
    const std::string* name = sprach_name(c);
    if (name == nullptr || !ki.count(c) || !genommen.insert(c).second) continue;
    werte.append(QVariantMap{{"wert", QString::fromStdString(c)}, {"name", QString::fromStdString(*name)}});
  }
  return {QVariantMap{{"schluessel", "sprache"},
                      {"name", QString::fromStdString(ui_text("ablage_option_zielsprache", "Übersetzen nach"))},
                      {"typ", "auswahl"},
                      {"standard", oberflaeche == "en" ? "de" : "en"},
                      {"werte", werte}}};
}

QVariantList KonverterBruecke::optionenFuer(const QString& zielId) {
  try {
    const std::string zid = zielId.toStdString();
    if (QVariantList weiter = weiter_optionen(zid); !weiter.isEmpty()) return weiter;
    return json_als_qml(konverter::ziele_tonwerk::optionen_fuer(zid)).toList();
  } catch (...) {
    log_fehler("Konverter: Optionen nicht lesbar", std::current_exception());
    return {};
  }
}

bool KonverterBruecke::starten(const QString& auftragId, const QString& zielId, const QString& stufe, double zielMb) {
  return starten_mit(auftragId, zielId, stufe, zielMb, nlohmann::ordered_json::object());
}

bool KonverterBruecke::startenMit(const QString& auftragId, const QString& zielId, const QString& stufe,
                                  double zielMb, const QVariantMap& extra) {
  return starten_mit(auftragId, zielId, stufe, zielMb, als_json(extra));
}

bool KonverterBruecke::starten_mit(const QString& auftrag_id, const QString& ziel_id, const QString& stufe,
                                   double ziel_mb, nlohmann::ordered_json extra) {
  const std::string nr = auftrag_id.toStdString();
  const std::string zid = ziel_id.toStdString();
  nlohmann::ordered_json vorgaben = nlohmann::ordered_json::object();
  for (const QVariant& o : weiter_optionen(zid)) {
    const QVariantMap m = o.toMap();
    vorgaben[m["schluessel"].toString().toStdString()] = m["standard"].toString().toStdString();
  }
  if (!vorgaben.empty()) {
    vorgaben.update(extra);
    extra = std::move(vorgaben);
  }
  if (geschlossen()) {
    fehler_melden(nr, T("konv.m.beendet", "Quorvel wird gerade beendet."));
    return false;
  }
  const auto akte = this->akte(auftrag_id);
  if (!akte) {
    fehler_melden(nr, T("konv.m.nichtBereit", "Diese Datei ist nicht mehr bereit. Ziehe sie noch einmal hierher."));
    return false;
  }
  {
    std::lock_guard l(z_->lock);
    const auto it = z_->aktiv.find(nr);
    if (it != z_->aktiv.end() && !z_->abbruch_gewuenscht.count(it->second)) {
      log().info("Konverter: Auftrag {} läuft schon, zweiter Start abgelehnt", nr);
      return false;
    }
  }
  const auto ziel = konverter::ziele::ziel_finden(akte->erkannt, zid);
  if (!ziel || !ziel->verfuegbar) {
    fehler_melden(nr, ziel && !ziel->grund.empty() ? ziel->grund
                                                    : T("konv.m.passtNicht", "Dieses Ziel passt nicht zu dieser Datei."));
    return false;
  }
  const std::string lauf = zufall::hex(6);
  {
    std::lock_guard l(z_->lock);
    z_->lauf_zu_auftrag[lauf] = nr;
    z_->aktiv[nr] = lauf;
    z_->stand.setze(nr, neuer_stand(nr, *akte, zid, ziel->gruppe));
    z_->stand.begrenze(tab::MAX_ERGEBNISSE);
  }
  try {
    const auto wq = warteschlange();
    konverter::ausfuehrung::Auftrag auftrag(akte->pfad, zid);
    auftrag.optionen = schaetzung::optionen(stufe.toStdString(), ziel_mb);
    if (!extra.empty()) auftrag.optionen.extra = extra;
    auftrag.id = lauf;
    auftrag.quellen = akte->quellen;
    auftrag.extra = akte->extra.is_object() ? akte->extra : nlohmann::ordered_json::object();
    auftrag.extra.update(extra);
    wq->hinzufuegen(auftrag);
  } catch (...) {
    const auto f = konverter::fehler::aus_ausnahme(std::current_exception());
    log().warning("Konverter: Auftrag nicht angenommen: {}", f.code);
    lauf_vergessen(lauf);
    fehler_melden(nr, f.meldung);
    return false;
  }
  return true;
}

void KonverterBruecke::behandle(const Ereignis& e) {
  try {
    const std::string& lauf = e.auftrag_id;
    std::string nr;
    {
      std::lock_guard l(z_->lock);
      const auto it = z_->lauf_zu_auftrag.find(lauf);
      if (it == z_->lauf_zu_auftrag.end()) return;
      const auto a = z_->aktiv.find(it->second);
      if (a == z_->aktiv.end() || a->second != lauf) return;
      nr = it->second;
    }
    const QString id = QString::fromStdString(nr);
    if (e.art == "fortschritt") {
      {
        std::lock_guard l(z_->lock);
        if (QVariantMap* s = z_->stand.finde(nr)) (*s)["wert"] = e.wert;
      }
      Q_EMIT fortschritt(id, e.wert);
    } else if (e.art == "phase") {
      const QString text = QString::fromStdString(e.phase.text());
      const QVariantMap satz = satz_map(e.phase);
      {
        std::lock_guard l(z_->lock);
        if (QVariantMap* s = z_->stand.finde(nr)) {
          (*s)["phase"] = text;
          (*s)["phaseT"] = satz;
        }
      }
      Q_EMIT phase(id, text, satz);
    } else if (e.art == "fertig") {
      fertig_behandeln(nr, e.ergebnis.value_or(konverter::ausfuehrung::Ergebnis{}));
    } else if (e.art == "fehler") {
      fehler_melden(nr, e.meldung);
    } else if (e.art == "abgebrochen") {
      {
        std::lock_guard l(z_->lock);
        z_->stand.entferne(nr);
      }
      Q_EMIT abgebrochen(id);
    } else {
      return;
    }
    if (e.art == "fertig" || e.art == "fehler" || e.art == "abgebrochen") {
      lauf_vergessen(lauf);
      std::shared_ptr<konverter::warteschlange::Warteschlange> wq;
      {
        std::lock_guard l(z_->lock);
        wq = z_->wq;
      }
      if (wq) wq->aufraeumen();
    }
  } catch (...) {
    log_fehler("Konverter: Ereignis nicht verarbeitet", std::current_exception());
  }
}

void KonverterBruecke::fertig_behandeln(const std::string& nr, const konverter::ausfuehrung::Ergebnis& erg) {
  // An Understand target that wrote nothing answers with its source file:
  // that file must never pass for an output of ours.
  const bool eigen = !erg.ausgaben.empty() || erg.gruppe != konverter::ziele_verstehen::VERSTEHEN;
  const QString pfad = eigen ? text(erg.ausgabe) : QString();
  const QString vorher = QString::fromStdString(tab::groesse_text(static_cast<double>(erg.groesse_vorher)));
  const QString nachher = QString::fromStdString(tab::groesse_text(static_cast<double>(erg.groesse_nachher)));
  {
    std::lock_guard l(z_->lock);
    if (eigen) z_->ergebnisse.setze(nr, pfad.toStdString());
    z_->hinweise.setze(nr, erg.hinweise);
    if (QVariantMap* s = z_->stand.finde(nr)) {
      QVariantList hinweise_t;
      for (const T& h : erg.hinweise) hinweise_t.append(satz_map(h));
      QStringList ausgaben;
      for (const auto& a : erg.ausgaben) ausgaben.append(text(a));
      (*s)["status"] = "fertig";
      (*s)["wert"] = 1.0;
      (*s)["ergebnisPfad"] = pfad;
      (*s)["vorherText"] = vorher;
      (*s)["nachherText"] = nachher;
      (*s)["vorherBytes"] = static_cast<qint64>(erg.groesse_vorher);
      (*s)["nachherBytes"] = static_cast<qint64>(erg.groesse_nachher);
      (*s)["hinweiseT"] = hinweise_t;
      (*s)["sitzungId"] = QString::fromStdString(erg.sitzung_id);
      (*s)["ausgaben"] = ausgaben;
      (*s)["phase"] = QString();
      (*s)["phaseT"] = leerer_satz();
    }
    z_->ergebnisse.begrenze(tab::MAX_ERGEBNISSE);
    z_->hinweise.begrenze(tab::MAX_ERGEBNISSE);
    z_->akten.erase(nr);
  }
  const QString id = QString::fromStdString(nr);
  Q_EMIT fortschritt(id, 1.0);
  Q_EMIT fertig(id, pfad, vorher, nachher);
}

void KonverterBruecke::fehler_melden(const std::string& auftrag_id, T meldung) {
  if (meldung.empty()) meldung = T("konv.m.nichtGeklappt", "Das hat nicht geklappt.");
  const QVariantMap satz = satz_map(meldung);
  {
    std::lock_guard l(z_->lock);
    z_->fehler_t[auftrag_id] = satz;
    if (QVariantMap* s = z_->stand.finde(auftrag_id)) {
      (*s)["status"] = "fehler";
      (*s)["fehlerT"] = satz;
      (*s)["fehlerText"] = QString::fromStdString(meldung.text());
    }
  }
  Q_EMIT fehlgeschlagen(QString::fromStdString(auftrag_id), QString::fromStdString(meldung.text()));
}

void KonverterBruecke::lauf_vergessen(const std::string& lauf) {
  std::lock_guard l(z_->lock);
  const auto it = z_->lauf_zu_auftrag.find(lauf);
  std::string nr;
  if (it != z_->lauf_zu_auftrag.end()) {
    nr = it->second;
    z_->lauf_zu_auftrag.erase(it);
  }
  z_->abbruch_gewuenscht.erase(lauf);
  const auto a = z_->aktiv.find(nr);
  if (!nr.empty() && a != z_->aktiv.end() && a->second == lauf) z_->aktiv.erase(a);
}

void KonverterBruecke::abbrechen(const QString& auftragId) {
  const std::string nr = auftragId.toStdString();
  std::shared_ptr<konverter::warteschlange::Warteschlange> wq;
  std::string lauf;
  {
    std::lock_guard l(z_->lock);
    wq = z_->wq;
    if (const auto it = z_->aktiv.find(nr); it != z_->aktiv.end()) lauf = it->second;
  }
  if (!lauf.empty()) {
    if (wq && wq->abbrechen(lauf)) {
      std::lock_guard l(z_->lock);
      z_->abbruch_gewuenscht.insert(lauf);
    }
    return;
  }
  if (akte(auftragId)) Q_EMIT abgebrochen(auftragId);
}

QVariantMap KonverterBruecke::fehlerInfo(const QString& auftragId) const {
  std::lock_guard l(z_->lock);
  const auto it = z_->fehler_t.find(auftragId.toStdString());
  return it == z_->fehler_t.end() ? leerer_satz() : it->second;
}

QVariantList KonverterBruecke::hinweise(const QString& auftragId) const {
  std::lock_guard l(z_->lock);
  QVariantList out;
  if (const auto* h = z_->hinweise.finde(auftragId.toStdString())) {
    for (const T& t : *h) out.append(QString::fromStdString(t.text()));
  }
  return out;
}

QVariantMap KonverterBruecke::ergebnisInfo(const QString& auftragId) const {
  std::lock_guard l(z_->lock);
  const auto* s = z_->stand.finde(auftragId.toStdString());
  return s == nullptr ? QVariantMap() : *s;
}

QVariantList KonverterBruecke::zustandAbholen() const {
  std::lock_guard l(z_->lock);
  QVariantList out;
  for (const auto& [nr, s] : z_->stand.eintraege()) {
    const QString status = s["status"].toString();
    if (status == "laeuft" || status == "fertig" || status == "fehler") out.append(s);
  }
  return out;
}

void KonverterBruecke::zustandVergessen(const QVariantList& auftragIds) {
  std::lock_guard l(z_->lock);
  for (const QVariant& v : auftragIds) {
    const std::string nr = v.toString().toStdString();
    const QVariantMap* s = z_->stand.finde(nr);
    if (s != nullptr && (*s)["status"].toString() != "laeuft") z_->stand.entferne(nr);
  }
}

bool KonverterBruecke::ausgabeVerwerfen(const QString& auftragId) {
  const std::string nr = auftragId.toStdString();
  std::string pfad;
  {
    std::lock_guard l(z_->lock);
    if (const auto* p = z_->ergebnisse.finde(nr)) pfad = *p;
  }
  if (pfad.empty()) return false;
  std::error_code ec;
  if (!fs::is_regular_file(pfad, ec) || ec) return false;
  if (!in_papierkorb(pfad)) {
    log().warning("Konverter: neue Datei nicht in den Papierkorb gelegt");
    return false;
  }
  std::lock_guard l(z_->lock);
  z_->ergebnisse.entferne(nr);
  if (QVariantMap* s = z_->stand.finde(nr)) (*s)["verworfen"] = true;
  return true;
}

}  // namespace quorvel::konverter_bruecke
