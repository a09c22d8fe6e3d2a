#include <QTimer>

#include <algorithm>
#include <cmath>

#include "overlays/pill/pill.h"

namespace quorvel::ui::pill {
namespace {

constexpr double PHASE_PRO_S = 5.5;
constexpr double SWEEP_PRO_S = 0.6;
constexpr std::size_t PARTIKEL_MAX = 160;
constexpr double LEBEN_PRO_S = 1.4;
constexpr double ONSET_SPRUNG = 0.2;
constexpr double ONSET_ABSTAND_S = 0.34;
constexpr double ONSET_ALTER_S = 2.4;

}  // namespace

// The factors of the state branches are per tick, not scaled by dt: the step
// is nominal anyway, a late timer event does not lengthen it.
void Pill::_tick() {
  const double dt = _timer->interval() / 1000.0;
  _dt = dt;
  _phase += PHASE_PRO_S * dt;
  _sweep = std::fmod(_sweep + SWEEP_PRO_S * dt, 1.0);
  if (_state == "listening") {
    _react(dt);
  } else if (_state == "loading") {
    const double v = 0.15 + 0.1 * (0.5 + 0.5 * std::sin(2 * _phase));
    _env += (v - _env) * 0.2;
    _penv = v;
    _senv += (v - _senv) * 0.1;
  } else if (_state == "transcribing") {
    const double v = 0.3 + 0.45 * std::abs(std::sin(1.3 * _phase));
    _env += (v - _env) * 0.3;
    _penv = v;
    _senv += (v - _senv) * 0.1;
  } else {
    _env *= 0.85;
    _penv *= 0.85;
  }
  _cap_level += (_env - _cap_level) * 0.3;
  if (_demo_until != 0.0 && umgebung_.zeit->jetzt() > _demo_until) {
    // A demo that ran out while something else was shown must not end the
    // next real dictation at its first frame.
    _demo_until = 0.0;
    if (_state == "listening") {
      set_state("idle");
      return;
    }
  }
  _bewege_partikel(dt);
  update();
}

void Pill::_bewege_partikel(double dt) {
  std::vector<Partikel> bleiben;
  bleiben.reserve(_parts.size());
  for (Partikel& p : _parts) {
    p.x += p.vx * dt;
    p.y += p.vy * dt;
    p.vy += p.g * dt;
    p.vx *= 0.985;
    p.l -= LEBEN_PRO_S * dt;
    if (p.l > 0) bleiben.push_back(p);
  }
  if (bleiben.size() > PARTIKEL_MAX) bleiben.erase(bleiben.begin(), bleiben.end() - PARTIKEL_MAX);
  _parts = std::move(bleiben);
}

// Syllable-like humps of about 0.53 s talking and 0.2 s quiet while a demo
// runs; otherwise the provider's value, which only the reaction bounds.
double Pill::_raw_level() {
  if (umgebung_.zeit->jetzt() < _demo_until) {
    const double t = _phase;
    const double silbe = std::pow(std::max(0.0, std::sin(3.1 * t)), 2) * (0.5 + 0.5 * std::sin(0.9 * t));
    const double stoss = std::fmod(t, 4.0) < 2.9 ? 1.0 : 0.1;
    return std::min(1.0, 0.08 + silbe * stoss);
  }
  std::function<double()> provider;
  {
    std::lock_guard lock(_provider_sperre);
    provider = _level_provider;
  }
  if (!provider) return 0.0;
  try {
    const double wert = provider();
    // NaN or infinity would stick in the gain and the envelopes for good.
    return std::isfinite(wert) ? wert : 0.0;
  } catch (...) {
    return 0.0;
  }
}

// A level outside 0..1 is held to it: below 0 it would drive the envelopes
// negative, above 1 it would lift the gain reference so that every real
// level afterwards shows too quiet for seconds.
void Pill::_react(double dt) {
  const double rw = std::clamp(_raw_level(), 0.0, 1.0);
  _agc = std::max({_agc * 0.997, rw, 0.1});
  const double norm = std::min(1.0, rw / _agc);
  const double tau = norm > _env ? 0.025 : 0.2;
  _env += (norm - _env) * (1 - std::exp(-dt / tau));
  _penv = norm > _penv ? norm : _penv * std::exp(-dt / 0.1);
  _senv += (_env - _senv) * (1 - std::exp(-dt / 0.5));
  const double jetzt = umgebung_.zeit->jetzt();
  if (norm - _prev_norm > ONSET_SPRUNG && jetzt - _last_onset > ONSET_ABSTAND_S) {
    _impulses.push_back(jetzt);
    _last_onset = jetzt;
  }
  _prev_norm = norm;
  std::erase_if(_impulses, [jetzt](double t) { return !(jetzt - t < ONSET_ALTER_S); });
}

}  // namespace quorvel::ui::pill
