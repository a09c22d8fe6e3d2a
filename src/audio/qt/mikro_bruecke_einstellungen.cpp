// The microphone's settings, each saved at once, and the notice that offers
// to take the last change back.
#include <algorithm>
#include <cmath>

#include "audio/mikro_profil.h"
#include "audio/qt/mikro_bruecke.h"
#include "audio/qt/mikro_bruecke_intern.h"
#include "core/gerundet.h"
#include "dictation/guards/einmessung.h"

namespace quorvel::mikro_bruecke {
namespace {

int begrenzt(int db) { return std::clamp(db, 0, mikro_lage::LAUTSTAERKE_MAX_DB); }

}  // namespace

void MikroBruecke::_quittieren(std::function<void()> zurueck, const QString& text) {
  const bool kann = static_cast<bool>(zurueck);
  _zurueck = std::move(zurueck);
  _quittung = {{"text", text}, {"kann", kann}};
  _quitt_timer.start();
  Q_EMIT quittungChanged();
}

void MikroBruecke::_quittung_weg() {
  _zurueck = {};
  _quittung = {{"text", QString()}, {"kann", false}};
  Q_EMIT quittungChanged();
}

void MikroBruecke::rueckgaengig() {
  if (!_zurueck) return;
  auto zurueck = std::move(_zurueck);
  _zurueck = {};
  try {
    zurueck();
  } catch (...) {
    return;
  }
  _quittieren({}, QStringLiteral("zurueckgenommen"));
}

int MikroBruecke::lautstaerkeDb() const { return mikro_profil::lautstaerke_db(_ablage, _name()); }

bool MikroBruecke::fluestern() const { return wahr(_cfg(K_FLUESTERN, false)); }

bool MikroBruecke::eigeneEmpfindlichkeit() const { return !einmessung::auto_fuer(_ablage, _name()); }

double MikroBruecke::markeDb() const {
  const double hand = einmessung::hand_fuer(_ablage, _name());
  if (hand > 0.0) return std::clamp(mikro_mass::db(hand), MARKE_MIN_DB, MARKE_MAX_DB);
  return _marke_vorschlag();
}

double MikroBruecke::_marke_vorschlag() const {
  const double rauschen = _bild.rauschen_db;
  if (std::isfinite(rauschen) && rauschen > mikro_mass::DB_BODEN + 1.0) {
    return std::clamp(std::nearbyint(rauschen + 10.0), MARKE_MIN_DB, MARKE_MAX_DB);
  }
  return MARKE_START_DB;
}

void MikroBruecke::lautstaerkeZeigen(int db) { _lauscher->setze_lautstaerke(begrenzt(db)); }

void MikroBruecke::lautstaerkeSetzen(int db) {
  const std::string name = _name();
  if (name.empty()) return;
  const int neu = begrenzt(db);
  const int alt = mikro_profil::lautstaerke_db(_ablage, name);
  _lauscher->setze_lautstaerke(neu);
  if (neu == alt) return;
  mikro_profil::setze(_ablage, name, mikro_profil::Werte::laut(neu));
  _probe_alt.reset();
  if (_probe_ergebnis.value("geaendert").toBool()) {
    _probe_ergebnis.insert("geaendert", false);
    Q_EMIT probeChanged();
  }
  Q_EMIT einstellungChanged();
  _quittieren([this, name, alt] {
    mikro_profil::setze(_ablage, name, mikro_profil::Werte::laut(alt));
    _lauscher->setze_lautstaerke(alt);
    Q_EMIT einstellungChanged();
  });
}

void MikroBruecke::fluesternSetzen(bool an) {
  const bool alt = fluestern();
  if (an == alt) return;
  const auto schreiben = [this](bool wert) {
    Json patch = Json::object();
    patch[K_FLUESTERN] = wert;
    _set_prefs(patch);
    _lauscher->setze_fluestern(wert);
    Q_EMIT einstellungChanged();
  };
  schreiben(an);
  _quittieren([schreiben, alt] { schreiben(alt); });
}

void MikroBruecke::_empfindlichkeit(bool eigene, double marke_db) {
  const std::string name = _name();
  if (name.empty() || !std::isfinite(marke_db)) return;
  const bool alt_schalter = eigeneEmpfindlichkeit();
  const double alt_marke = markeDb();
  const double marke = std::clamp(marke_db, MARKE_MIN_DB, MARKE_MAX_DB);
  if (eigene == alt_schalter && zahl::gerundet(marke, 1) == zahl::gerundet(alt_marke, 1)) return;
  einmessung::speichere_schwelle(_ablage, name, !eigene, mikro_mass::amplitude(marke));
  Q_EMIT einstellungChanged();
  _quittieren([this, name, alt_schalter, alt_marke] {
    einmessung::speichere_schwelle(_ablage, name, !alt_schalter, mikro_mass::amplitude(alt_marke));
    Q_EMIT einstellungChanged();
  });
}

void MikroBruecke::eigeneEmpfindlichkeitSetzen(bool an) { _empfindlichkeit(an, markeDb()); }

void MikroBruecke::markeSetzen(double db) { _empfindlichkeit(true, db); }

}  // namespace quorvel::mikro_bruecke
