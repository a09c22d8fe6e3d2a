#include "audio/mikro_messung.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "audio/mikro_mass.h"
#include "core/perzentil.h"

namespace quorvel::mikro_messung {

Messung::Messung(int samplerate_, double lautstaerke_db_, bool fluestern_)
    : samplerate(samplerate_ > 0 ? samplerate_ : 48000), fluestern(fluestern_) {
  setze_lautstaerke(lautstaerke_db_);
  zuruecksetzen();
}

void Messung::setze_lautstaerke(double db) {
  if (!std::isfinite(db)) throw std::invalid_argument("Lautstaerke ist keine Zahl");
  const int neu = static_cast<int>(std::clamp(std::trunc(db), 0.0, double(mikro_lage::LAUTSTAERKE_MAX_DB)));
  if (neu != lautstaerke_db) _rede.clear();
  lautstaerke_db = neu;
  _faktor = neu == 0 ? 1.0 : mikro_mass::amplitude(static_cast<double>(neu));
}

void Messung::zuruecksetzen() {
  _raum.zuruecksetzen();
  zeit = pegel = _spitze = _spitze_zeit = nullen_s = 0.0;
  _laut.clear();
  _rede.clear();
  _stimme_zeit.reset();
  _geraeusch = false;
}

void Messung::block(std::span<const float> samples, std::optional<bool> stimme_urteil) {
  if (samples.empty()) return;
  const double dauer = static_cast<double>(samples.size()) / samplerate;
  zeit += dauer;
  double roh = 0.0;
  bool endlich = true;
  for (float x : samples) {
    const double a = std::fabs(static_cast<double>(x));
    if (!std::isfinite(a)) {
      endlich = false;
      break;
    }
    roh = std::max(roh, a);
  }
  if (!endlich) roh = 0.0;
  pegel = roh * _faktor;
  nullen_s = roh == 0.0 ? nullen_s + dauer : 0.0;
  if (roh >= CLIP || pegel >= CLIP) _laut.push_back({zeit, dauer});
  while (!_laut.empty() && _laut.front().zeit <= zeit - LAUT_FENSTER_S) _laut.pop_front();
  if (pegel >= spitze()) {
    _spitze = pegel;
    _spitze_zeit = zeit;
  }
  const double rauschen_jetzt = _raum.hinzufuegen(pegel, zeit);
  const bool laut_genug = pegel >= STIMME_BODEN && pegel >= rauschen_jetzt * STIMME_UEBER_RAUSCHEN;
  bool ist_stimme = stimme_urteil ? (*stimme_urteil && pegel > 0.0) : laut_genug;
  if (fluestern && laut_genug) ist_stimme = true;
  _geraeusch = laut_genug && !ist_stimme;
  if (ist_stimme) {
    _stimme_zeit = zeit;
    _rede.push_back({zeit, dauer, pegel});
  }
  while (!_rede.empty() && _rede.front().zeit <= zeit - REDE_FENSTER_S - REDE_GILT_S) _rede.pop_front();
}

double Messung::spitze() const {
  if (_spitze <= 0.0) return 0.0;
  const double ueber = zeit - _spitze_zeit - SPITZE_HALTEN_S;
  if (ueber <= 0.0) return _spitze;
  const double gefallen = mikro_mass::db(_spitze) - ueber * SPITZE_FALL_DB_S;
  return std::max(pegel, gefallen > mikro_mass::DB_BODEN ? mikro_mass::amplitude(gefallen) : 0.0);
}

double Messung::laut_s() const {
  double summe = 0.0;
  for (const Laut& l : _laut) summe += l.dauer;
  return summe;
}

bool Messung::stimme() const { return _stimme_zeit && zeit - *_stimme_zeit <= STIMME_HALTEN_S; }

double Messung::stimme_pegel() const {
  if (_rede.empty() || zeit - _rede.back().zeit > REDE_GILT_S) return 0.0;
  std::vector<double> pegel_liste;
  double summe = 0.0;
  for (auto it = _rede.rbegin(); it != _rede.rend(); ++it) {
    pegel_liste.push_back(it->pegel);
    summe += it->dauer;
    if (summe >= REDE_FENSTER_S) break;
  }
  if (summe < REDE_MIN_S) return 0.0;
  return zahl::perzentil(std::move(pegel_liste), REDE_PERZENTIL);
}

Anzeige Messung::anzeige() const {
  return {mikro_mass::db(pegel), mikro_mass::db(spitze()), mikro_mass::db(rauschen()), stimme()};
}

mikro_lage::Fakten Messung::fakten(mikro_lage::Fakten f) const {
  f.strom_offen = true;
  f.nullen_s = nullen_s;
  f.laut_s = laut_s();
  f.stimme = stimme();
  f.geraeusch = geraeusch();
  f.stimme_pegel = stimme_pegel();
  f.lautstaerke_db = lautstaerke_db;
  f.fluestern = fluestern;
  return f;
}

}  // namespace quorvel::mikro_messung
