#include "dictation/injection/injector/fluss.h"

#include <algorithm>
#include <cmath>

#include "dictation/injection/injector/erreichbarkeit.h"
#include "dictation/injection/injector/fenster_fakten.h"
#include "platform/backend.h"

namespace quorvel::injector {

Fluss::Fluss(std::int64_t n_, bool wortweise_)
    : n(std::max<std::int64_t>(1, n_)),
      wortweise(wortweise_),
      budget(std::min(_FLUSS_BUDGET_S, static_cast<double>(n) * _FLUSS_JE_ZEICHEN_S)),
      t0(_uhr()) {}

std::int64_t Fluss::gruppe() const {
  return std::max<std::int64_t>(1, (n + _FLUSS_SCHRITTE - 1) / _FLUSS_SCHRITTE);
}

void Fluss::schritt(std::int64_t k, char32_t letztes) {
  raus += k;
  if (raus >= n) return;
  if (wortweise && letztes != U' ' && letztes != U'\n') return;
  const double ziel = t0 + budget * static_cast<double>(std::min(raus, n)) / static_cast<double>(n);
  const double rest = ziel - _uhr();
  if (rest <= _FLUSS_KLEINSTE_WARTE_S) return;
  gewartet += rest;
  _fluss_schlaf(rest);
}

void _fluss_schlaf(double sekunden) {
  platform::clock()->sleep_for(platform::Micros(std::llround(sekunden * 1e6)));
}

std::size_t _naechstes_stueck(std::size_t groesse, double dauer_s) {
  if (dauer_s < _RUNDRUF_TEUER_S) return _STUECK;
  return std::min(groesse * 2, _STUECK_MAX);
}

std::size_t _stueck_ende(const std::u32string& text, std::size_t fertig, std::size_t stueckgroesse,
                         const Fluss* fluss) {
  const std::size_t grenze = std::min(fertig + stueckgroesse, text.size());
  if (!fluss) return grenze;
  std::size_t ende = fertig + std::min(stueckgroesse, static_cast<std::size_t>(fluss->gruppe()));
  if (fluss->wortweise) {
    const std::size_t bis = std::min(ende + 12, text.size());
    for (std::size_t i = ende - 1; i < bis; ++i) {
      if (text[i] == U' ') {
        ende = i + 1;
        break;
      }
    }
  }
  return std::min(ende, grenze);
}

Flussmerker& _fluss_merker() {
  thread_local Flussmerker merker;
  return merker;
}

Strommerker& _strom_merker() {
  thread_local Strommerker merker;
  return merker;
}

void _strom_merker_zuruecksetzen() {
  auto& m = _strom_merker();
  m.bereits = 0;
  m.ende.reset();
  m.gewartet = 0.0;
}

Fluss* _fluss_jetzt() {
  auto& plan = _fluss_merker().plan;
  return plan ? &*plan : nullptr;
}

bool _im_strom() { return _strom_merker().an; }

bool _strom_staut() {
  const auto& m = _strom_merker();
  if (!m.an) return false;
  if (m.gewartet >= _FLUSS_STROM_DECKEL_S) return true;
  if (!m.ende) return false;
  const double seit = _uhr() - *m.ende;
  return seit >= 0 && seit < _FLUSS_STAU_S;
}

namespace {

bool takt_lohnt(std::size_t n) {
  if (n <= 1) return false;
  const Hwnd vorn = _vordergrund_hwnd().value_or(0);
  return !_ziel_nur_einzeltasten(vorn) && _echte_eingabe_aktiv() && !_strom_staut() &&
         !_ziel_braucht_layouttasten(vorn);
}

}  // namespace

Flussrahmen::Flussrahmen(std::size_t n) {
  auto& plan = _fluss_merker().plan;
  plan.reset();
  if (takt_lohnt(n)) plan.emplace(static_cast<std::int64_t>(n), _im_strom());
}

Flussrahmen::~Flussrahmen() {
  auto& plan = _fluss_merker().plan;
  if (plan && _im_strom()) _strom_merker().gewartet += plan->gewartet;
  plan.reset();
}

}  // namespace quorvel::injector
