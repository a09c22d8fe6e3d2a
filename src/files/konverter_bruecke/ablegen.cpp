// Files the user brings to the tile: each entry detected and answered with
// its kind, its targets and its fit to the tile's rule.
#include <QDir>
#include <QUrl>

#include <algorithm>
#include <set>

#include "core/zufall.h"
#include "files/konverter/fehler.h"
#include "files/konverter/ziele.h"
#include "files/konverter/ziele_tonwerk/ziele_tonwerk.h"
#include "files/konverter/ziele_verstehen.h"
#include "files/konverter_bruecke/konverter_bruecke.h"
#include "files/konverter_bruecke/nachbarn.h"
#include "files/konverter_bruecke/tabellen.h"
#include "files/konverter_bruecke/zustand.h"

namespace quorvel::konverter_bruecke {
namespace {

namespace fs = std::filesystem;
namespace tab = tabellen;
using konverter::erkennung::Erkannt;
using konverter::erkennung::Typ;
using konverter::texte::T;

QString typ_text(Typ typ) { return QString::fromUtf8(konverter::erkennung::wert(typ).data()); }

QVariantMap typ_satz(Typ typ) {
  return {{"k", "konv.typ.art." + typ_text(typ)}, {"p", QVariantMap()}};
}

QString roh_text(const QVariant& eintrag) {
  if (eintrag.userType() == QMetaType::QUrl) return eintrag.toUrl().toString();
  return eintrag.toString().trimmed();
}

bool ist_ordner(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

QVariantMap unbrauchbar(const QString& roh, const T& meldung) {
  QString name = roh.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
  if (name.isEmpty()) name = roh;
  return {{"auftragId", QString()},
          {"pfad", roh},
          {"name", name},
          {"typ", typ_text(Typ::UNBEKANNT)},
          {"typName", QString::fromStdString(tab::TYP_NAME(Typ::UNBEKANNT))},
          {"typNameT", typ_satz(Typ::UNBEKANNT)},
          {"groesseBytes", qint64(0)},
          {"groesseText", QString::fromStdString(tab::groesse_text(0))},
          {"ziele", QVariantList()},
          {"passtZurVoreinstellung", false},
          {"meldung", QString::fromStdString(meldung.text())},
          {"meldungT", satz_map(meldung)}};
}

bool enthaelt(const std::vector<Typ>& typen, Typ t) { return std::find(typen.begin(), typen.end(), t) != typen.end(); }

T kein_sondern(Typ soll, Typ ist) {
  return T("konv.m.keinSondern", "Das ist {soll}, sondern {ist}. Was möchtest du daraus machen?",
           {{"soll", konverter::texte::satz(tab::kein(soll))}, {"ist", konverter::texte::satz(tab::ein(ist))}});
}

T ziel_name(const std::string& id) {
  if (id == "klein") return T("konv.ziel.klein", "Kleiner machen");
  if (konverter::ziele_tonwerk::ist_tonwerk(id)) {
    std::string name = id == "schnitt" ? "Schneiden" : id;
    for (const auto* liste : {&tab::TONWERK_VERSTEHEN(), &tab::TONWERK_UMWANDELN()}) {
      for (const auto& z : *liste) {
        if (z.id == id) name = z.name;
      }
    }
    return T("tonwerk.ziel." + id, name);
  }
  if (const auto v = konverter::ziele_verstehen::finde(id); v && !v->name.empty()) {
    return v->name.k().empty() ? T("", v->name.text()) : v->name;
  }
  const auto* d = konverter::ziele::def(id);
  return T("konv.ziel." + id, d != nullptr ? d->name : id);
}

T meldung_unpassend(const Erkannt& e, const std::string& vor, const konverter::ziele::Passung& p) {
  if (p.schon_im_format) return p.grund;
  const auto erwartet = tab::erwartete_typen(vor);
  if (!enthaelt(erwartet, e.typ) && erwartet.size() == 1) {
    return kein_sondern(erwartet.front(), e.typ);
  }
  if (enthaelt(erwartet, e.typ)) {
    if (!p.grund.empty()) return p.grund;
    return T("konv.m.zielGehtNicht", "Das gewählte Ziel geht bei dieser Datei nicht. Was möchtest du daraus machen?");
  }
  const std::string art(konverter::erkennung::wert(e.typ));
  return T("konv.m.passtNichtArt", "{ziel} passt nicht zu dieser Datei ({art}). Was möchtest du daraus machen?",
           {{"ziel", konverter::texte::satz(ziel_name(vor))},
            {"art", konverter::texte::satz(T("konv.wahl.typ." + art, tab::TYP_NAME(e.typ)))}});
}

QVariantMap ziel_map(const konverter::ziele::Ziel& z, const Erkannt& e, const std::set<std::string>& verlauf) {
  QVariant funktion;
  if (z.gruppe == konverter::ziele_verstehen::VERSTEHEN) {
    if (const auto f = tab::funktion_je_ziel(z.id)) funktion = QString::fromStdString(*f);
  }
  return {{"id", QString::fromStdString(z.id)},
          {"name", QString::fromStdString(z.name.text())},
          {"nameT", satz_map(z.name)},
          {"gruppe", QString::fromStdString(z.gruppe)},
          {"hinweis", QString::fromStdString(z.hinweis.text())},
          {"hinweisT", satz_map(z.hinweis)},
          {"verfuegbar", z.verfuegbar},
          {"grundNichtVerfuegbar", QString::fromStdString(z.grund.text())},
          {"grundNichtVerfuegbarT", satz_map(z.grund)},
          {"qualitaetMoeglich", z.qualitaet_moeglich},
          {"zielgroesseMoeglich", z.zielgroesse_moeglich && e.groesse >= tab::MIN_BYTES_ZIELGROESSE},
          {"funktion", funktion},
          {"verlauf", verlauf.count(z.id) > 0}};
}

}  // namespace

std::optional<fs::path> pfad_aus(const QVariant& eintrag) {
  try {
    QUrl url;
    if (eintrag.userType() == QMetaType::QUrl) {
      url = eintrag.toUrl();
    } else {
      const QString text = eintrag.toString().trimmed();
      if (text.isEmpty()) return std::nullopt;
      if (!text.toLower().startsWith(QStringLiteral("file:"))) return fs::path(text.toStdString());
      url = QUrl(text);
    }
    const QString lokal = url.toLocalFile();
    if (lokal.isEmpty()) return std::nullopt;
    return fs::path(lokal.toStdString());
  } catch (...) {
    return std::nullopt;
  }
}

std::vector<std::string> verlauf_ziele() {
  try {
    if (nachbarn().abschrift_ziele) return nachbarn().abschrift_ziele();
  } catch (...) {
  }
  return {};
}

std::vector<fs::path> ordner_medien(const std::optional<fs::path>& ordner) {
  if (!ordner) return {};
  std::vector<fs::path> medien;
  try {
    std::error_code ec;
    for (fs::directory_iterator it(*ordner, ec), ende; !ec && it != ende; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      std::error_code ec_datei;
      if (name.empty() || name.front() == '.' || !it->is_regular_file(ec_datei)) continue;
      std::string endung = it->path().extension().string();
      std::transform(endung.begin(), endung.end(), endung.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      const std::string typ = tab::endung_typ(endung);
      if (typ == "audio" || typ == "video") medien.push_back(*ordner / name);
    }
    if (ec) return {};
  } catch (...) {
    return {};
  }
  bool sortiert = false;
  try {
    if (nachbarn().abschrift_sortiere) {
      medien = nachbarn().abschrift_sortiere(medien);
      sortiert = true;
    }
  } catch (...) {
  }
  if (!sortiert) {
    std::vector<std::pair<tab::NatuerlichSchluessel, fs::path>> k;
    for (auto& m : medien) k.emplace_back(tab::natuerlich(m.filename().string()), std::move(m));
    std::stable_sort(k.begin(), k.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (std::size_t i = 0; i < k.size(); ++i) medien[i] = std::move(k[i].second);
  }
  if (medien.size() > tab::MAX_ORDNER_DATEIEN) medien.resize(tab::MAX_ORDNER_DATEIEN);
  return medien;
}

QVariantList KonverterBruecke::ablegen(const QVariantList& urls) {
  QVariantList offen;
  for (const QVariant& eintrag : urls) {
    const auto p = pfad_aus(eintrag);
    if (p && ist_ordner(*p)) {
      const auto medien = ordner_medien(p);
      if (!medien.empty()) {
        for (const auto& m : medien) offen.append(QString::fromStdString(m.string()));
        continue;
      }
    }
    offen.append(eintrag);
  }
  QVariantList ergebnis;
  for (const QVariant& eintrag : offen) {
    try {
      ergebnis.append(eine_ablegen(eintrag));
    } catch (...) {
      const auto f = konverter::fehler::aus_ausnahme(std::current_exception());
      T grund = f.meldung;
      if (f.code != "K-UNBEKANNT") {
        log().warning("Konverter: Datei nicht angenommen ({}): {}", f.code, f.meldung.k());
      } else {
        log_fehler("Konverter: Ablegen fehlgeschlagen", std::current_exception());
        grund = T("konv.m.nichtOeffnen", "Diese Datei lässt sich nicht öffnen.");
      }
      ergebnis.append(unbrauchbar(roh_text(eintrag), grund));
    }
  }
  return ergebnis;
}

QVariantMap KonverterBruecke::eine_ablegen(const QVariant& eintrag) {
  const auto pfad = pfad_aus(eintrag);
  if (!pfad) return unbrauchbar(roh_text(eintrag), T("konv.m.keineDatei", "Das ist keine Datei auf diesem Computer."));
  const QString pfad_text = QDir::toNativeSeparators(QString::fromStdString(pfad->string()));
  if (ist_ordner(*pfad)) {
    return unbrauchbar(pfad_text, T("konv.m.ordner", "Das ist ein Ordner. Ziehe einzelne Dateien hierher."));
  }
  const Erkannt e = konverter::erkennung::erkenne(*pfad);
  const std::string id = zufall::hex(6);
  {
    std::lock_guard l(z_->lock);
    z_->akten[id] = Akte{*pfad, e, {}, nlohmann::ordered_json::object()};
  }
  QVariantList ziele;
  const auto verlauf_liste = verlauf_ziele();
  const std::set<std::string> verlauf(verlauf_liste.begin(), verlauf_liste.end());
  for (const auto& z : konverter::ziele::ziele_fuer(e)) {
    if (z.verfuegbar || !konverter::ziele::noch_nicht(e.format, z.id)) ziele.append(ziel_map(z, e, verlauf));
  }
  const std::string& vor = z_->voreinstellung;
  bool passt = false;
  std::string aufgeloest;
  T meldung;
  if (e.typ == Typ::UNBEKANNT || !e.lesbar) {
    meldung = e.grund.empty() ? T("konv.m.artUnbekannt", "Diese Dateiart kennt Quorvel nicht.") : e.grund;
  } else if (!vor.empty() && !z_->art.empty() && konverter::erkennung::wert(e.typ) != z_->art) {
    meldung = kein_sondern(tab::typ_aus(z_->art), e.typ);
  } else if (!vor.empty()) {
    const auto p = konverter::ziele::pruefe_passung(e, vor, std::nullopt, regel_will_kleiner());
    passt = p.passt;
    if (passt) {
      aufgeloest = p.ziel_id;
    } else {
      meldung = meldung_unpassend(e, vor, p);
    }
  }
  return {{"auftragId", QString::fromStdString(id)},
          {"pfad", pfad_text},
          {"name", QString::fromStdString(pfad->filename().string())},
          {"typ", typ_text(e.typ)},
          {"typName", QString::fromStdString(tab::TYP_NAME(e.typ))},
          {"typNameT", typ_satz(e.typ)},
          {"groesseBytes", static_cast<qint64>(e.groesse)},
          {"groesseText", QString::fromStdString(tab::groesse_text(static_cast<double>(e.groesse)))},
          {"dauerS", e.dauer.value_or(0.0)},
          {"ziele", ziele},
          {"passtZurVoreinstellung", passt},
          {"voreinstellungZiel", QString::fromStdString(aufgeloest)},
          {"meldung", QString::fromStdString(meldung.text())},
          {"meldungT", satz_map(meldung)}};
}

}  // namespace quorvel::konverter_bruecke
