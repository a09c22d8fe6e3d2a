#include "files/konverter/fortschritt.h"

#include <algorithm>

namespace quorvel::konverter::ausfuehrung {
namespace {

constexpr double MIN_SCHRITT = 0.005;
constexpr double MIN_ABSTAND_S = 0.1;

}  // namespace

double monoton() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Melder::Melder(Fortschritt ziel, Uhr uhr) : ziel_(std::move(ziel)), uhr_(uhr ? std::move(uhr) : Uhr(monoton)) {}

void Melder::operator()(double wert) {
  if (!ziel_) return;
  wert = std::min(std::max(wert, 0.0), 1.0);
  const double jetzt = uhr_();
  if (wert <= letzter_) return;
  if (wert < 1.0 && wert - letzter_ < MIN_SCHRITT && jetzt - zeit_ < MIN_ABSTAND_S) return;
  letzter_ = wert;
  zeit_ = jetzt;
  try {
    ziel_.wert(wert);
  } catch (...) {
    // an interface problem never ends a conversion
  }
}

void Melder::phase(const texte::T& text) {
  if (!ziel_.phase) return;
  if (phase_zuletzt_ && *phase_zuletzt_ == text) return;
  phase_zuletzt_ = text;
  try {
    ziel_.phase(text);
  } catch (...) {
  }
}

Fortschritt Melder::als_fortschritt() {
  return {[this](double w) { (*this)(w); }, [this](const texte::T& t) { phase(t); }};
}

}  // namespace quorvel::konverter::ausfuehrung
