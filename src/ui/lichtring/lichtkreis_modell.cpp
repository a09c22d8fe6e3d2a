#include <unsupported/Eigen/FFT>

#include <algorithm>
#include <cmath>
#include <complex>
#include <list>
#include <mutex>
#include <numbers>
#include <stdexcept>

#include "ui/lichtring/lichtkreis.h"

namespace quorvel::ui_qml::lichtkreis {
namespace {

constexpr double PI = std::numbers::pi;

int kante(double radius, double weit, double dpr) {
  return 2 * static_cast<int>(std::ceil((radius + weit) * dpr - 1e-9));
}

const Licht& licht(int lage) {
  if (lage < 0 || lage > 1) throw std::out_of_range("lichtkreis: lage " + std::to_string(lage));
  return LICHTER[static_cast<std::size_t>(lage)];
}

// Linear interpolation over the seven support places, from the support
// point at or left of the place, so that a support place gives its value.
double ueber_orte(double ort, const std::array<double, 7>& werte) {
  if (ort <= GLOCKE_ORT.front()) return werte.front();
  if (ort >= GLOCKE_ORT.back()) return werte.back();
  std::size_t j = 0;
  while (j + 2 < GLOCKE_ORT.size() && GLOCKE_ORT[j + 1] <= ort) ++j;
  const double steigung = (werte[j + 1] - werte[j]) / (GLOCKE_ORT[j + 1] - GLOCKE_ORT[j]);
  return steigung * (ort - GLOCKE_ORT[j]) + werte[j];
}

struct Memo {
  std::mutex schloss;
  std::list<std::shared_ptr<const Gitter>> gitter;  // most recent first
};

Memo& memo() {
  static Memo m;
  return m;
}

std::size_t bytes_von(const Gitter& g) { return static_cast<std::size_t>(g.n) * g.n * 2 * sizeof(double); }

std::shared_ptr<const Gitter> gitter_bauen(int n) {
  auto g = std::make_shared<Gitter>();
  g->n = n;
  g->rho.resize(n, n);
  g->phi.resize(n, n);
  for (int i = 0; i < n; ++i) {
    const double dy = i + 0.5 - n / 2.0;
    for (int j = 0; j < n; ++j) {
      const double dx = j + 0.5 - n / 2.0;
      g->rho(i, j) = std::sqrt(dx * dx + dy * dy);
      g->phi(i, j) = std::atan2(dy, dx);
    }
  }
  return g;
}

}  // namespace

const ArtDaten* art_daten(std::string_view art) {
  for (const ArtDaten& a : ART_TABELLE) {
    if (a.art == art) return &a;
  }
  return nullptr;
}

double dreh1(double zeit_ms) { return zeit_ms / 1000.0 + 0.5 * std::sin(zeit_ms / 1500.0); }

double dreh2(double zeit_ms) { return PI - zeit_ms / 1250.0; }

int hof_px(double radius, double dpr) { return kante(radius, HOF_WEIT, dpr); }

int kasten_px(double radius, double dpr) { return kante(radius, SCHEIN_WEIT, dpr); }

Glocke glocke(int lage, double fertig) {
  const Licht& l = licht(lage);
  fertig = std::min(1.0, std::max(0.0, fertig));
  const auto kanal = [&](double c, double h) { return (c + (h - c) * SCHLUSS_FARBE * fertig) / 255.0; };
  Glocke g{};
  for (std::size_t i = 0; i < g.size(); ++i) {
    const Farbe& f = i == 3 ? l.f2 : l.f1;
    const double d = GLOCKE_DECK[i];
    g[i] = {GLOCKE_ORT[i], kanal(f.r, HELL.r), kanal(f.g, HELL.g), kanal(f.b, HELL.b), d + (l.ziel - d) * fertig};
  }
  return g;
}

Tafel farbtafel(int lage, double fertig, int n) {
  const Glocke g = glocke(lage, fertig);
  std::array<double, 7> r{}, gr{}, b{}, deck{};
  for (std::size_t i = 0; i < 7; ++i) {
    r[i] = g[i].r;
    gr[i] = g[i].g;
    b[i] = g[i].b;
    deck[i] = g[i].deck;
  }
  Tafel t(n, 3);
  for (int k = 0; k < n; ++k) {
    const double ort = static_cast<double>(k) / n;
    const double d = ueber_orte(ort, deck);
    t(k, 0) = ueber_orte(ort, r) * d;
    t(k, 1) = ueber_orte(ort, gr) * d;
    t(k, 2) = ueber_orte(ort, b) * d;
  }
  return t;
}

std::shared_ptr<const Gitter> _gitter(int n) {
  Memo& m = memo();
  {
    std::lock_guard<std::mutex> lock(m.schloss);
    for (auto it = m.gitter.begin(); it != m.gitter.end(); ++it) {
      if ((*it)->n == n) {
        auto g = *it;
        m.gitter.splice(m.gitter.begin(), m.gitter, it);
        return g;
      }
    }
  }
  // Built outside the lock; a second caller of the same edge may build it
  // too, and the first one stored wins.
  auto neu = gitter_bauen(n);
  std::lock_guard<std::mutex> lock(m.schloss);
  for (auto it = m.gitter.begin(); it != m.gitter.end(); ++it) {
    if ((*it)->n == n) {
      auto g = *it;
      m.gitter.splice(m.gitter.begin(), m.gitter, it);
      return g;
    }
  }
  m.gitter.push_front(neu);
  std::size_t bytes = 0;
  for (const auto& g : m.gitter) bytes += bytes_von(*g);
  while (m.gitter.size() > 4 || (m.gitter.size() > 1 && bytes > GITTER_BYTES_HOECHSTENS)) {
    bytes -= bytes_von(*m.gitter.back());
    m.gitter.pop_back();
  }
  return neu;
}

std::vector<int> gitter_im_memo() {
  Memo& m = memo();
  std::lock_guard<std::mutex> lock(m.schloss);
  std::vector<int> kanten;
  for (const auto& g : m.gitter) kanten.push_back(g->n);
  return kanten;
}

Feld _strich(const Feld& rho, double radius_px, double breite_px) {
  const double innen = radius_px - breite_px / 2.0;
  const double aussen = radius_px + breite_px / 2.0;
  Feld d = (rho + 0.5).min(aussen) - (rho - 0.5).max(innen);
  return d.max(0.0).min(1.0);
}

Stellen _stellen(const Feld& phi, double dreh) {
  Stellen s(phi.rows(), phi.cols());
  for (Eigen::Index i = 0; i < phi.size(); ++i) {
    const double x = (phi.data()[i] - dreh) / (2.0 * PI);
    double u = x - std::floor(x);
    if (u >= 1.0) u = 0.0;
    s.data()[i] = static_cast<int>(std::floor(u * FEIN + 0.5)) % FEIN;
  }
  return s;
}

FeinTafel _fein(const Tafel& tafel) {
  const long n = tafel.rows();
  FeinTafel f(FEIN, 3);
  for (int j = 0; j < FEIN; ++j) {
    const double x = static_cast<double>(j) * static_cast<double>(n) / FEIN;
    const long k = static_cast<long>(std::floor(x));
    const double t = x - static_cast<double>(k);
    for (int c = 0; c < 3; ++c) {
      f(j, c) = static_cast<float>(tafel(k % n, c) * (1.0 - t) + tafel((k + 1) % n, c) * t);
    }
  }
  return f;
}

Tafel _umlauf_glatt(const Tafel& tafel, double sigma_stellen) {
  const long n = tafel.rows();
  Tafel aus(n, 3);
  if (n == 0) return aus;
  Eigen::FFT<double> fft;
  std::vector<std::complex<double>> zeit(static_cast<std::size_t>(n)), frequenz;
  std::vector<double> daempfung(static_cast<std::size_t>(n));
  for (long k = 0; k < n; ++k) {
    // A real column's spectrum is symmetric: bin k and bin n - k carry the
    // same frequency.
    const double f = static_cast<double>(std::min(k, n - k)) / static_cast<double>(n);
    const double a = PI * sigma_stellen * f;
    daempfung[static_cast<std::size_t>(k)] = std::exp(-2.0 * a * a);
  }
  for (int c = 0; c < 3; ++c) {
    for (long k = 0; k < n; ++k) zeit[static_cast<std::size_t>(k)] = {tafel(k, c), 0.0};
    fft.fwd(frequenz, zeit);
    for (long k = 0; k < n; ++k) frequenz[static_cast<std::size_t>(k)] *= daempfung[static_cast<std::size_t>(k)];
    fft.inv(zeit, frequenz);
    for (long k = 0; k < n; ++k) aus(k, c) = zeit[static_cast<std::size_t>(k)].real();
  }
  return aus;
}

}  // namespace quorvel::ui_qml::lichtkreis
