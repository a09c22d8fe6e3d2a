#include "audio/mikro_probe.h"

#include <algorithm>
#include <cmath>

#include "audio/mikro_fluestern.h"
#include "audio/mikro_lage.h"
#include "audio/mikro_mass.h"
#include "core/perzentil.h"

namespace quorvel::mikro_probe {

namespace {
std::vector<double> als_double(const std::vector<float>& v) { return {v.begin(), v.end()}; }
}  // namespace

int einstell_lautstaerke(std::optional<double> stimme_db, int jetzt_db) {
  if (!stimme_db) return jetzt_db;
  const double fehlt = ZIEL_DB - *stimme_db;
  if (!std::isfinite(fehlt) || std::fabs(fehlt) <= TOLERANZ_DB) return jetzt_db;
  const double neu = jetzt_db + std::nearbyint(fehlt);
  return static_cast<int>(std::clamp(neu, 0.0, double(mikro_lage::LAUTSTAERKE_MAX_DB)));
}

double sprachspitze(std::span<const float> ton, int samplerate, double rauschen) {
  const std::vector<float> spitzen = einmessung::fensterspitzen(ton, samplerate);
  if (spitzen.empty()) return 0.0;
  const double spitze = zahl::perzentil(als_double(spitzen), einmessung::SPRECH_PERZENTIL);
  if (!std::isfinite(spitze) || spitze < einmessung::STUMM_GRENZE || spitze < rauschen * 2.0) return 0.0;
  return spitze;
}

Ergebnis bewerte(std::span<const float> ruhe, std::span<const float> normal, std::span<const float> leise,
                 std::span<const float> kontrolle, int samplerate, int lautstaerke_db, std::optional<int> neu_db,
                 bool fluestern) {
  const int alt = lautstaerke_db;
  const int neu = neu_db.value_or(alt);
  const std::vector<double> r = als_double(einmessung::fensterspitzen(ruhe, samplerate));
  const std::vector<double> n = als_double(einmessung::fensterspitzen(normal, samplerate));
  const std::vector<double> l = als_double(einmessung::fensterspitzen(leise, samplerate));
  const einmessung::FuenfSchritteProbe m = einmessung::bewerte_fuenf_schritte(r, n, l);
  const double rauschen = m.raum > 0.0 ? m.raum : m.ruhe;
  const double normal_db = mikro_mass::db(m.spitze);
  const double diff = static_cast<double>(neu - alt);
  const double jetzt = sprachspitze(kontrolle, samplerate, rauschen * mikro_mass::amplitude(diff));
  Ergebnis e;
  e.stimme_db = jetzt > 0.0 ? mikro_mass::db(jetzt) : normal_db + diff;
  e.leise_db = mikro_mass::db(m.leise);
  e.rauschen_db = mikro_mass::db(rauschen);
  e.abstand_db = std::max(0.0, normal_db - e.rauschen_db);
  e.vorher_db = normal_db;
  e.messung = m;
  e.lautstaerke_db = alt;
  e.neu_db = neu;
  e.fluestern = fluestern;
  const std::string zone = mikro_ampel::zone(e.stimme_db);
  if (m.urteil == einmessung::U_STUMM) {
    e.urteil = STUMM;
    e.handlung = mikro_lage::H_WINDOWS_TON;
  } else if (zone == mikro_ampel::ZU_LAUT && neu > 0) {
    e.urteil = ZU_LAUT;
    e.handlung = mikro_lage::H_LAUTSTAERKE;
    e.wert = einstell_lautstaerke(e.stimme_db, neu);
  } else if (zone == mikro_ampel::ZU_LAUT) {
    e.urteil = ZU_LAUT;
    e.handlung = mikro_lage::H_WINDOWS_TON;
  } else if (zone == mikro_ampel::LEISE && !fluestern && neu >= mikro_lage::LAUTSTAERKE_MAX_DB) {
    e.urteil = ZU_LEISE;
    e.handlung = mikro_lage::H_FLUESTERMODUS;
  } else if (zone == mikro_ampel::LEISE && !fluestern) {
    e.urteil = ZU_LEISE;
    e.handlung = mikro_lage::H_LAUTSTAERKE;
    e.wert = einstell_lautstaerke(e.stimme_db, neu);
  } else if (fluestern && !mikro_fluestern::energie_urteil(leise, samplerate, rauschen).stimme) {
    e.urteil = FLUESTERN_UNHOERBAR;
  } else if (zone == mikro_ampel::PERFEKT) {
    e.urteil = PERFEKT;
  } else {
    e.urteil = GUT;
  }
  return e;
}

Probe::Probe(int samplerate_, int lautstaerke_db_, bool fluestern_, const std::map<int, double>& dauer_s)
    : samplerate(samplerate_ > 0 ? samplerate_ : 16000),
      lautstaerke_db(lautstaerke_db_),
      fluestern(fluestern_),
      _neu_db(lautstaerke_db_) {
  for (int s = RUHE; s <= KONTROLLE; ++s) {
    const auto it = dauer_s.find(s);
    const double d = it != dauer_s.end() ? it->second : DAUER_S[static_cast<std::size_t>(s)];
    const double n = std::nearbyint(d * samplerate);
    _n_soll[static_cast<std::size_t>(s)] = std::isfinite(n) && n > 1.0 ? static_cast<long long>(n) : 1;
  }
}

int Probe::schritt() const {
  const std::lock_guard<std::mutex> l(_sperre);
  return _schritt;
}
bool Probe::fertig() const { return schritt() == ERGEBNIS; }
bool Probe::abgebrochen() const {
  const std::lock_guard<std::mutex> l(_sperre);
  return _abgebrochen;
}

std::string Probe::phase() const {
  const std::lock_guard<std::mutex> l(_sperre);
  return _schritt == ERGEBNIS ? std::string(FERTIG) : _phase;
}

double Probe::gehoert_s() const {
  const std::lock_guard<std::mutex> l(_sperre);
  if (_schritt == ERGEBNIS) return 0.0;
  return static_cast<double>(_da[static_cast<std::size_t>(_schritt)]) / samplerate;
}

double Probe::lauf() const {
  const std::lock_guard<std::mutex> l(_sperre);
  if (_schritt == ERGEBNIS || _phase != MESSEN) return 0.0;
  const auto s = static_cast<std::size_t>(_schritt);
  return std::min(1.0, static_cast<double>(_da[s]) / static_cast<double>(_n_soll[s]));
}

double Probe::fortschritt() const {
  const std::lock_guard<std::mutex> l(_sperre);
  return std::min(1.0, _schritt / 4.0);
}

bool Probe::start() {
  const std::lock_guard<std::mutex> l(_sperre);
  if (_schritt == ERGEBNIS || _phase == MESSEN) return false;
  _phase = MESSEN;
  _laut_n = _still_n = 0;
  return true;
}

void Probe::block(std::span<const float> samples) {
  if (samples.empty()) return;
  const std::lock_guard<std::mutex> l(_sperre);
  if (_schritt == ERGEBNIS || _phase != MESSEN) return;
  const auto s = static_cast<std::size_t>(_schritt);
  const auto platz = static_cast<std::size_t>(std::max(0LL, _n_soll[s] - _da[s]));
  const std::size_t n = std::min(platz, samples.size());
  std::vector<float> stueck(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(n));
  float spitze = 0.0f;
  for (float x : stueck) spitze = std::max(spitze, std::fabs(x));
  _ton[s].push_back(std::move(stueck));
  _da[s] += static_cast<long long>(n);
  if (_da[s] >= _n_soll[s]) {
    schritt_zu();
    return;
  }
  if (_schritt == RUHE) return;
  if (spitze >= stimm_grenze(_schritt)) {
    _laut_n += static_cast<long long>(n);
    _still_n = 0;
  } else {
    _still_n += static_cast<long long>(n);
  }
  const double r = samplerate;
  if (_da[s] >= MIN_S * r && _laut_n >= GESPROCHEN_S * r && _still_n >= NACH_STILLE_S * r) schritt_zu();
}

void Probe::abbrechen() {
  const std::lock_guard<std::mutex> l(_sperre);
  _abgebrochen = true;
  _schritt = ERGEBNIS;
}

void Probe::beenden() {
  const std::lock_guard<std::mutex> l(_sperre);
  _schritt = ERGEBNIS;
}

void Probe::setze_lautstaerke(double db) {
  if (!std::isfinite(db)) return;
  _neu_db.store(static_cast<int>(std::clamp(std::trunc(db), 0.0, double(mikro_lage::LAUTSTAERKE_MAX_DB))));
}

double Probe::stimm_grenze(int schritt) const {
  double rauschen = _ruhe_spitze;
  if (schritt == KONTROLLE) rauschen *= mikro_mass::amplitude(static_cast<double>(_neu_db.load() - lautstaerke_db));
  return std::max(einmessung::STUMM_GRENZE, rauschen * STIMME_UEBER_RAUSCHEN);
}

void Probe::schritt_zu() {
  if (_schritt == RUHE) {
    const std::vector<float> spitzen = einmessung::fensterspitzen(ton_roh(RUHE), samplerate);
    _ruhe_spitze = spitzen.empty() ? 0.0 : zahl::perzentil(als_double(spitzen), 90.0);
  }
  _schritt += 1;
  _phase = ANGABE;
}

std::vector<float> Probe::ton_roh(int schritt) const {
  std::vector<float> aus;
  if (schritt < RUHE || schritt > KONTROLLE) return aus;
  for (const auto& stueck : _ton[static_cast<std::size_t>(schritt)]) aus.insert(aus.end(), stueck.begin(), stueck.end());
  return aus;
}

std::vector<float> Probe::ton_ohne_kopf(int schritt) const {
  std::vector<float> roh = ton_roh(schritt);
  const auto kopf = static_cast<std::size_t>(std::nearbyint(KOPF_S * samplerate));
  if (roh.size() > kopf + static_cast<std::size_t>(samplerate / 2)) roh.erase(roh.begin(), roh.begin() + static_cast<std::ptrdiff_t>(kopf));
  return roh;
}

std::vector<float> Probe::ton(int schritt) const {
  const std::lock_guard<std::mutex> l(_sperre);
  return ton_ohne_kopf(schritt);
}

einmessung::FuenfSchritteProbe Probe::messung_ohne_sperre() const {
  const auto spitzen = [this](int s) { return als_double(einmessung::fensterspitzen(ton_ohne_kopf(s), samplerate)); };
  return einmessung::bewerte_fuenf_schritte(spitzen(RUHE), spitzen(NORMAL), spitzen(LEISE));
}

einmessung::FuenfSchritteProbe Probe::messung() const {
  const std::lock_guard<std::mutex> l(_sperre);
  return messung_ohne_sperre();
}

std::optional<double> Probe::stimme_db() const {
  const std::lock_guard<std::mutex> l(_sperre);
  if (_da[NORMAL] == 0) return std::nullopt;
  const einmessung::FuenfSchritteProbe m = messung_ohne_sperre();
  if (m.urteil == einmessung::U_STUMM) return std::nullopt;
  return mikro_mass::db(m.spitze);
}

std::optional<int> Probe::empfehlung() const {
  const std::optional<double> s = stimme_db();
  if (!s) return std::nullopt;
  return einstell_lautstaerke(*s, lautstaerke_db);
}

std::shared_ptr<const Ergebnis> Probe::ergebnis() {
  const std::lock_guard<std::mutex> l(_sperre);
  if (_schritt != ERGEBNIS || _abgebrochen) return nullptr;
  if (!_ergebnis)
    _ergebnis = std::make_shared<const Ergebnis>(bewerte(ton_ohne_kopf(RUHE), ton_ohne_kopf(NORMAL), ton_ohne_kopf(LEISE),
                                                         ton_ohne_kopf(KONTROLLE), samplerate, lautstaerke_db,
                                                         _neu_db.load(), fluestern));
  return _ergebnis;
}

}  // namespace quorvel::mikro_probe
