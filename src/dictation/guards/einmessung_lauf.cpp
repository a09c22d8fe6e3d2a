#include <algorithm>
#include <cmath>

#include "core/perzentil.h"
#include "dictation/guards/einmessung.h"

namespace quorvel::einmessung {

Einmessung::Einmessung(int samplerate_, double raum_s_, double sprech_s_, double setzen_s_, double probe_s_)
    : samplerate(samplerate_), raum_s(raum_s_), sprech_s(sprech_s_), setzen_s(setzen_s_), probe_s(probe_s_) {
  const auto noetig = [this](double s) {
    const double n = static_cast<double>(samplerate) * s;
    return std::isfinite(n) && n > 0.0 ? static_cast<long long>(n) : 0LL;
  };
  _n_raum = noetig(raum_s);
  _n_sprech = noetig(sprech_s);
  _n_setzen = noetig(setzen_s);
  _n_probe = noetig(probe_s);
}

void Einmessung::block(std::span<const float> daten, int kanaele) {
  const std::vector<float> arr = mono(daten, kanaele);
  std::size_t pos = 0;
  const auto rest = [&] { return static_cast<long long>(arr.size() - pos); };
  const auto nimm = [&](long long noetig, long long& genommen, std::vector<std::vector<float>>* ablage) {
    const long long frei = std::max(0LL, noetig - genommen);
    if (frei <= 0 || rest() <= 0) return;
    const long long n = std::min(frei, rest());
    if (ablage) ablage->emplace_back(arr.begin() + static_cast<std::ptrdiff_t>(pos),
                                     arr.begin() + static_cast<std::ptrdiff_t>(pos + static_cast<std::size_t>(n)));
    genommen += n;
    pos += static_cast<std::size_t>(n);
  };
  // A phase takes samples only when every earlier one is full.
  nimm(_n_raum, _raum_n, &_raum);
  if (_raum_n < _n_raum) return;
  nimm(_n_sprech, _sprech_n, &_sprech);
  if (_sprech_n < _n_sprech) return;
  nimm(_n_setzen, _setzen_n, nullptr);
  if (_setzen_n < _n_setzen) return;
  nimm(_n_probe, _probe_n, &_probe);
}

std::string Einmessung::phase() const {
  if (_raum_n < _n_raum) return "raum";
  if (_sprech_n < _n_sprech) return "sprech";
  if (_setzen_n < _n_setzen) return "linie";
  if (_probe_n < _n_probe) return "probe";
  return "fertig";
}

double Einmessung::rest_s() const {
  const long long fehlt = (_n_raum - _raum_n) + (_n_sprech - _sprech_n) + (_n_setzen - _setzen_n) + (_n_probe - _probe_n);
  const double teiler = samplerate != 0 ? static_cast<double>(samplerate) : 1.0;
  return std::max(0.0, static_cast<double>(fehlt) / teiler);
}

double Einmessung::fortschritt() const {
  const long long gesamt = _n_raum + _n_sprech + _n_setzen + _n_probe;
  if (gesamt <= 0) return 1.0;
  return std::min(1.0, static_cast<double>(_raum_n + _sprech_n + _setzen_n + _probe_n) / static_cast<double>(gesamt));
}

std::vector<float> Einmessung::verbunden(const std::vector<std::vector<float>>& teile) {
  std::vector<float> aus;
  std::size_t n = 0;
  for (const auto& t : teile) n += t.size();
  aus.reserve(n);
  for (const auto& t : teile) aus.insert(aus.end(), t.begin(), t.end());
  return aus;
}

std::shared_ptr<const Ergebnis> Einmessung::zwischenergebnis() {
  if (_sprech_n < _n_sprech) return nullptr;
  if (!_zwischen)
    _zwischen = std::make_shared<const Ergebnis>(
        bewerte(raum_audio(), sprech_audio(), samplerate, raum_s, sprech_s));
  return _zwischen;
}

std::optional<double> Einmessung::vorschlag() {
  const auto z = zwischenergebnis();
  if (!z || !z->ok) return std::nullopt;
  return z->schwelle;
}

Ergebnis Einmessung::auswerten() {
  const auto basis = zwischenergebnis();
  if (!basis) return bewerte(raum_audio(), sprech_audio(), samplerate, raum_s, sprech_s);
  if (!basis->ok) return *basis;
  ProbePtr probe = bewerte_probe(probe_audio(), basis->raum, basis->stimme, samplerate, probe_s);
  if (probe == PROBE_LEER) return *basis;
  Ergebnis aus = *basis;
  aus.probe = std::move(probe);
  return aus;
}

std::vector<std::pair<std::size_t, std::size_t>> laeufe(const std::vector<bool>& maske) {
  std::vector<std::pair<std::size_t, std::size_t>> aus;
  std::size_t i = 0;
  while (i < maske.size()) {
    if (!maske[i]) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < maske.size() && maske[i]) ++i;
    aus.emplace_back(start, i);
  }
  return aus;
}

ProbePtr bewerte_probe(std::span<const float> probe_samples, double raum, double stimme, int samplerate,
                       double probe_s) {
  const std::vector<float> spitzen = fensterspitzen(probe_samples, samplerate);
  const auto noetig = static_cast<long long>(std::max(0.0, probe_s) * 0.5 / FENSTER_S);
  if (static_cast<long long>(spitzen.size()) < std::max(1LL, noetig)) return PROBE_LEER;
  if (!std::all_of(spitzen.begin(), spitzen.end(), [](float x) { return std::isfinite(x); })) return PROBE_LEER;
  if (!(stimme > 0.0)) return PROBE_LEER;
  const double raum0 = std::max(0.0, raum);
  const double ein = std::max(stimme * PROBE_STIMME_ANTEIL, raum0 * AKTIV_FAKTOR);
  const double aus = std::max(std::sqrt(raum0 * ein), ein * PROBE_AUS_MIN);
  const auto min_fenster = std::max<std::size_t>(1, static_cast<std::size_t>(std::nearbyint(PROBE_MIN_TEIL_S / FENSTER_S)));
  std::vector<bool> ruhe(spitzen.size(), true);
  std::vector<bool> ueber(spitzen.size());
  for (std::size_t i = 0; i < spitzen.size(); ++i) ueber[i] = spitzen[i] > aus;
  std::vector<double> teile;
  for (const auto& [start, ende] : laeufe(ueber)) {
    double spitze = 0.0;
    for (std::size_t i = start; i < ende; ++i) spitze = std::max<double>(spitze, spitzen[i]);
    if (ende - start < min_fenster) {
      for (std::size_t i = start; i < ende; ++i) ruhe[i] = false;
      continue;
    }
    if (spitze < ein) continue;
    for (std::size_t i = start; i < ende; ++i) ruhe[i] = false;
    teile.push_back(spitze);
  }
  std::vector<double> ruhig;
  for (std::size_t i = 0; i < spitzen.size(); ++i)
    if (ruhe[i]) ruhig.push_back(spitzen[i]);
  Probe p;
  p.lauteste_ruhe = ruhig.empty() ? 0.0 : zahl::perzentil(std::move(ruhig), PROBE_RUHE_PERZENTIL);
  p.leiseste_stimme = teile.empty() ? 0.0 : *std::min_element(teile.begin(), teile.end());
  p.teile = static_cast<long long>(teile.size());
  p.fenster = static_cast<long long>(spitzen.size());
  return std::make_shared<const Probe>(p);
}

}  // namespace quorvel::einmessung
