#include "sessions/audio/sitzung_ton/tabelle.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <numeric>
#include <numbers>
#include <stdexcept>

#include "core/dsp/faltung.h"

namespace quorvel::sitzung_ton {
namespace {

std::mutex tabellen_lock;
std::map<std::pair<int, int>, std::shared_ptr<const Tabelle>> TABELLEN;

double sinc(double v) {
  if (v == 0.0) return 1.0;
  const double x = std::numbers::pi * v;
  return std::sin(x) / x;
}

// Power series of the modified Bessel function I0; for the arguments of the
// window (at most 9) it converges to double precision in some 40 terms.
double bessel_i0(double x) {
  const double q = x * x / 4.0;
  double summe = 1.0, glied = 1.0;
  for (int k = 1; k < 500; ++k) {
    glied *= q / (static_cast<double>(k) * k);
    summe += glied;
    if (glied < summe * 1e-17) break;
  }
  return summe;
}

std::shared_ptr<Tabelle> berechne(int ein, int aus) {
  auto t = std::make_shared<Tabelle>();
  t->teiler = std::gcd(ein, aus);
  t->lagen = aus / t->teiler;
  if (t->lagen > LAGEN_MAX) {
    t->lagen = LAGEN_MAX;
    t->teiler = 0;
  }
  const double ecke = ECKE * std::min(1.0, static_cast<double>(aus) / ein);
  const double breite = NULLSTELLEN / ecke;
  t->halb = static_cast<int>(std::ceil(breite));
  const int breit = 2 * t->halb;
  const double i0_kaiser = bessel_i0(KAISER);
  t->werte.resize(static_cast<std::size_t>(t->lagen) * breit);
  std::vector<double> zeile(static_cast<std::size_t>(breit));
  for (int k = 0; k < t->lagen; ++k) {
    const double q = static_cast<double>(k) / t->lagen;
    double summe = 0.0;
    for (int c = 0; c < breit; ++c) {
      const double d = (c - t->halb + 1) - q;
      const double u = std::clamp(std::abs(d) / breite, 0.0, 1.0);
      const double w = bessel_i0(KAISER * std::sqrt(1.0 - u * u)) / i0_kaiser;
      zeile[static_cast<std::size_t>(c)] = ecke * sinc(ecke * d) * w;
      summe += zeile[static_cast<std::size_t>(c)];
    }
    for (int c = 0; c < breit; ++c) {
      t->werte[static_cast<std::size_t>(k) * breit + c] = static_cast<float>(zeile[static_cast<std::size_t>(c)] / summe);
    }
  }
  if (ein % aus == 0) {
    std::vector<double> rueckwaerts(t->werte.begin(), t->werte.begin() + breit);
    std::reverse(rueckwaerts.begin(), rueckwaerts.end());
    t->korrelation = std::make_shared<dsp::Faltung>(rueckwaerts);
  }
  return t;
}

}  // namespace

std::shared_ptr<const Tabelle> _tabelle(int ein, int aus) {
  if (ein <= 0 || aus <= 0) throw std::invalid_argument("Abtastrate muss positiv sein");
  const auto schluessel = std::make_pair(ein, aus);
  {
    std::lock_guard l(tabellen_lock);
    if (auto it = TABELLEN.find(schluessel); it != TABELLEN.end()) return it->second;
  }
  // Built outside the lock; two threads may both build it, the first stays.
  auto neu = berechne(ein, aus);
  std::lock_guard l(tabellen_lock);
  return TABELLEN.emplace(schluessel, std::move(neu)).first->second;
}

}  // namespace quorvel::sitzung_ton
