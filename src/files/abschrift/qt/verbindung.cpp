#include "files/abschrift/qt/verbindung.h"

#include "core/logging.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <stdexcept>

namespace quorvel::abschrift::verbindung {

namespace {

struct Verbunden {
  QPointer<QObject> backend;
  Hauptseite seite;

  AbschriftAnbieter steuerung() const {
    std::optional<AbschriftAnbieter> a;
    if (backend && seite.abschrift_anbieter) a = seite.abschrift_anbieter();
    if (!a) throw std::runtime_error("keine Sitzungs-Steuerung");
    return *a;
  }
};

template <class F>
F eintrag(F AbschriftAnbieter::*wo, const AbschriftAnbieter& a) {
  const F& f = a.*wo;
  if (!f) throw std::runtime_error("keine Sitzungs-Steuerung");
  return f;
}

}  // namespace

void bibliothek_auffrischen(QObject* bibliothek) {
  if (!bibliothek) return;
  const QPointer<QObject> ziel(bibliothek);
  const bool gepostet = QMetaObject::invokeMethod(
      bibliothek,
      [ziel] {
        if (ziel) QMetaObject::invokeMethod(ziel.data(), "aktualisieren", Qt::DirectConnection);
      },
      Qt::QueuedConnection);
  if (!gepostet) logging::get("quorvel.abschrift").error("Bibliothek nicht aufgefrischt");
}

dienst::Dienst& verbinde(QObject* backend, Hauptseite seite, dienst::Dienst* d) {
  dienst::Dienst& ziel = d ? *d : dienst::dienst();
  const auto v = std::make_shared<const Verbunden>(Verbunden{QPointer<QObject>(backend), std::move(seite)});
  dienst::Anbieter a;
  a.weg = [v] { return eintrag(&AbschriftAnbieter::weg, v->steuerung())(); };
  a.basis = [v] { return eintrag(&AbschriftAnbieter::basis, v->steuerung())(); };
  a.besitzer = [v] { return eintrag(&AbschriftAnbieter::besitzer, v->steuerung())(); };
  a.grafikkarte = [v] { return eintrag(&AbschriftAnbieter::grafikkarte, v->steuerung())(); };
  a.nachbearbeite = [v] { return eintrag(&AbschriftAnbieter::nachbearbeite, v->steuerung())(); };
  a.faktor = [v]() -> std::optional<double> { return eintrag(&AbschriftAnbieter::faktor, v->steuerung())(); };
  a.tempo_datei = std::nullopt;
  a.bereit = [v]() -> std::pair<bool, lauf::T> {
    AbschriftAnbieter s;
    try {
      s = v->steuerung();
    } catch (const std::exception&) {
      return {false, dienst::NICHT_BEREIT()};
    }
    if (!s.bereit) return {false, dienst::NICHT_BEREIT()};
    return s.bereit();
  };
  a.modell_pruefung = [v](const Json& info) -> Json {
    if (!v->backend || !v->seite.modellwahl_pruefe) return nullptr;
    return v->seite.modellwahl_pruefe("transkription", info);
  };
  a.fertig = [v](const std::string&) {
    if (!v->backend || !v->seite.sitzung_bibliothek) return;
    bibliothek_auffrischen(v->seite.sitzung_bibliothek());
  };
  ziel.setze(std::move(a));
  return ziel;
}

}  // namespace quorvel::abschrift::verbindung
