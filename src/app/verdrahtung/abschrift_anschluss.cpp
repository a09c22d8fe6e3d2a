#include "app/verdrahtung/abschrift_anschluss.h"

#include <QObject>
#include <QPointer>
#include <QVariant>

#include <mutex>
#include <stdexcept>
#include <utility>

#include "account/account.h"
#include "core/config_appdata.h"
#include "core/logging.h"
#include "files/abschrift/dienst.h"
#include "files/abschrift/export.h"
#include "files/abschrift/konverter_ziele.h"
#include "files/abschrift/namen.h"
#include "files/abschrift/qt/verbindung.h"
#include "files/abschrift/saetze.h"
#include "files/konverter_bruecke/nachbarn.h"
#include "files/sprecher/konverter_ziel.h"
#include "sessions/sitzung_erkennung/diktatweg.h"
#include "sessions/sitzung_erkennung/tempo.h"
#include "sessions/sitzung_export/pdf/pdf.h"

namespace quorvel::verdrahtung::abschrift_anschluss {

namespace {

namespace fs = std::filesystem;
namespace vb = abschrift::verbindung;
using Json = nlohmann::ordered_json;
using nutzersatz::T;

// Written on the interface thread, read by the converter's workers: every
// reader takes a copy under the lock and calls outside it.
struct Geliehen {
  std::mutex m;
  Leihgabe l;
};

Geliehen& geliehen() {
  static Geliehen g;
  return g;
}

Leihgabe jetzt() {
  std::lock_guard lock(geliehen().m);
  return geliehen().l;
}

bool mit_grafikkarte(const Leihgabe& l) {
  try {
    return l.lage.grafikkarte && l.lage.grafikkarte();
  } catch (...) {
    return false;
  }
}

fs::path basis() { return config::appdata_dir() / "sitzungen"; }

double faktor(bool gpu) {
  try {
    return sitzung_erkennung::Tempo(basis() / sitzung_erkennung::TEMPO_DATEI, gpu).faktor();
  } catch (const std::exception&) {
    logging::get("quorvel.abschrift").warning("Tempo nicht lesbar");
    return sitzung_erkennung::startfaktor(gpu);
  }
}

std::optional<std::string> text_von(const Json& o, const char* k) {
  const auto it = o.find(k);
  if (it == o.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

Json wert_von(const Json& o, const char* k) {
  const auto it = o.find(k);
  return it == o.end() ? Json(nullptr) : *it;
}

// The export hands the writer's options as a map, so the transcription
// core needs no GUI header; the session export's PDF writer takes them as
// its own options.
fs::path pdf_schreiben(const fs::path& ordner, const std::string& titel, const std::tm& beginn, double dauer_s,
                       const Json& saetze, const Json& optionen) {
  sitzung_export::Optionen o;
  if (auto du = text_von(optionen, "du")) o.du = *du;
  if (auto andere = text_von(optionen, "andere")) o.andere = *andere;
  if (auto wort = text_von(optionen, "sprecher_wort")) o.sprecher_wort = *wort;
  o.zusammenfassung = wert_von(optionen, "zusammenfassung");
  o.beschriftung = wert_von(optionen, "beschriftung");
  o.namen = wert_von(optionen, "namen");
  o.stamm = text_von(optionen, "stamm");
  return sitzung_export::schreibe_pdf(ordner, titel, beginn, dauer_s, saetze, o);
}

Json saetze_als_json(const std::vector<abschrift::saetze::Satz>& saetze) {
  Json aus = Json::array();
  for (const auto& s : saetze) aus.push_back({{"start_s", s.start_s}, {"ende_s", s.ende_s}, {"text", s.text}});
  return aus;
}

}  // namespace

// Lives on the main bridge's thread: the queued refresh reaches it there,
// and only there is the main bridge asked for its library, which may be
// attached after the wiring.
class Bibliotheksbote final : public QObject {
  Q_OBJECT

 public:
  explicit Bibliotheksbote(QObject* haupt) : QObject(haupt), haupt_(haupt) {}

 public Q_SLOTS:
  void aktualisieren() {
    if (auto* b = haupt_->property("sitzung_bibliothek").value<QObject*>())
      QMetaObject::invokeMethod(b, "aktualisieren", Qt::DirectConnection);
  }

 private:
  QObject* haupt_;
};

void verleihen(Leihgabe l) {
  std::lock_guard lock(geliehen().m);
  geliehen().l = std::move(l);
}

vb::AbschriftAnbieter anbieter() {
  vb::AbschriftAnbieter a;
  a.weg = [] {
    const Leihgabe l = jetzt();
    if (!l.erkenne) throw std::runtime_error("keine Erkennung");
    // A path object of its own for every run: its stop test is the run's.
    return abschrift::lauf::weg_aus(sitzung_erkennung::weg_fuer_steuerung(l.erkenne, l.tuer, l.lage));
  };
  a.basis = basis;
  a.besitzer = [] { return account::rescue_owner_key(); };
  a.grafikkarte = [] { return mit_grafikkarte(jetzt()); };
  a.nachbearbeite = []() -> abschrift::dienst::Nachbearbeite {
    const Leihgabe l = jetzt();
    if (!l.erkenne || !l.lage.nachbearbeite) return {};
    auto woerter = l.lage.nachbearbeite();
    if (!woerter) return {};
    return [woerter = std::move(woerter)](const std::string& satz) -> std::optional<std::string> {
      return woerter(satz);
    };
  };
  a.bereit = []() -> std::pair<bool, T> {
    if (!jetzt().erkenne) {
      return {false, T("abschrift.m.motorStartet",
                       "Die Spracherkennung startet noch. Versuche es in einem Moment noch einmal.")};
    }
    if (account::rescue_owner_key().empty()) {
      return {false, T("abschrift.m.keinKonto",
                       "Melde dich an, damit die Abschrift in deiner Bibliothek abgelegt werden kann.")};
    }
    return {true, T()};
  };
  a.faktor = [] { return faktor(mit_grafikkarte(jetzt())); };
  return a;
}

vb::Hauptseite hauptseite(QObject& backend) {
  vb::Hauptseite s;
  const QPointer<QObject> haupt(&backend);
  s.abschrift_anbieter = [haupt]() -> std::optional<vb::AbschriftAnbieter> {
    if (!haupt) return std::nullopt;
    return anbieter();
  };
  // A worker reports the end of a run: the messenger, a child of the main
  // bridge, is what it may touch; it asks for the library on arrival.
  const QPointer<QObject> bote(new Bibliotheksbote(&backend));
  s.sitzung_bibliothek = [bote]() -> QObject* { return bote.data(); };
  return s;
}

void verdrahten() {
  auto& n = konverter_bruecke::nachbarn();
  n.abschrift_registriere_alle = [] { abschrift::konverter_ziele::registriere_alle(); };
  n.abschrift_entferne_alle = [] { abschrift::konverter_ziele::entferne_alle(); };
  n.abschrift_verbinde = [](QObject& backend) { vb::verbinde(&backend, hauptseite(backend)); };
  n.abschrift_ziele = [] {
    std::vector<std::string> ids;
    for (const auto& z : abschrift::konverter_ziele::ZIELE) ids.emplace_back(z.id);
    return ids;
  };
  n.abschrift_sortiere = [](const std::vector<fs::path>& pfade) {
    std::vector<fs::path> aus;
    for (auto& d : abschrift::namen::sortiere(pfade)) aus.push_back(std::move(d.pfad));
    return aus;
  };
  n.sitzungen_ordner = [] { return abschrift::dienst::dienst().sitzungen_ordner(); };
  n.abschrift_schaetzung_s = [](std::optional<double> dauer_s) {
    return abschrift::dienst::dienst().schaetzung_s(dauer_s);
  };
  n.abschrift_pruefe_modell = [](std::optional<double> dauer_s, std::uint64_t groesse, bool hat_video) {
    const auto antwort =
        abschrift::dienst::dienst().pruefe_modell(dauer_s, static_cast<std::int64_t>(groesse), hat_video);
    return antwort ? nlohmann::json(*antwort) : nlohmann::json(nullptr);
  };
  n.sprecher_registriere = [] { return sprecher::konverter_ziel::registriere(); };
  abschrift::export_::setze_pdf_schreiber(pdf_schreiben);
  sprecher::konverter_ziel::setze_saetze_quelle(
      [](const fs::path& pfad, const konverter::ausfuehrung::Fortschritt& melde, const konverter::fehler::Abbruch& abbruch) {
        return saetze_als_json(abschrift::saetze::saetze_fuer_datei(pfad, melde, abbruch));
      });
}

}  // namespace quorvel::verdrahtung::abschrift_anschluss

#include "abschrift_anschluss.moc"
