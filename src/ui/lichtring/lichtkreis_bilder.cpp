#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "ui/lichtring/lichtkreis.h"
#include "ui/lichtring/pcg64.h"

namespace quorvel::ui_qml::lichtkreis {
namespace {

constexpr double PI = std::numbers::pi;
constexpr double PROBEN_ABSTAND = 0.25;  // radial samples, points
constexpr double PROBEN_UEBER = 2.0;     // samples reach beyond radius + SCHEIN_WEIT
constexpr int SIMPSON = 12;

double kanal(const Farbe& f, int c) { return c == 0 ? f.r : (c == 1 ? f.g : f.b); }
double kanal(const Grund& f, int c) { return c == 0 ? f.r : (c == 1 ? f.g : f.b); }

double klemme(double x, double lo, double hi) { return std::min(hi, std::max(lo, x)); }

// The radial profile of one soft copy, at the samples 0, 0.25, ... below
// radius + SCHEIN_WEIT + 2, read per pixel by linear interpolation; 0
// beyond the last sample.
struct Profil {
  std::vector<double> werte;

  double bei(double r) const {
    const double x = r / PROBEN_ABSTAND;
    const double letzte = static_cast<double>(werte.size() - 1);
    if (x > letzte || werte.empty()) return 0.0;
    if (x >= letzte) return werte.back();
    const auto k = static_cast<std::size_t>(x);
    const double t = x - static_cast<double>(k);
    return werte[k] + (werte[k + 1] - werte[k]) * t;
  }
};

Eigen::ArrayXd proben(double radius) {
  const double ende = radius + SCHEIN_WEIT + PROBEN_UEBER;
  const auto zahl = static_cast<Eigen::Index>(std::ceil(ende / PROBEN_ABSTAND));
  Eigen::ArrayXd p(zahl);
  for (Eigen::Index k = 0; k < zahl; ++k) p[k] = static_cast<double>(k) * PROBEN_ABSTAND;
  return p;
}

}  // namespace

double _i0e(double x) {
  if (x < 3.75) {
    const double t = (x / 3.75) * (x / 3.75);
    const double p =
        1.0 +
        t * (3.5156229 + t * (3.0899424 + t * (1.2067492 + t * (0.2659732 + t * (0.0360768 + t * 0.0045813)))));
    return std::exp(-x) * p;
  }
  const double u = 3.75 / x;
  const double q =
      0.39894228 +
      u * (0.01328592 +
           u * (0.00225319 +
                u * (-0.00157565 +
                     u * (0.00916281 + u * (-0.02057706 + u * (0.02635537 + u * (-0.01647633 + u * 0.00392377)))))));
  return q / std::sqrt(x);
}

Eigen::ArrayXd _i0e(const Eigen::ArrayXd& x) { return x.unaryExpr([](double v) { return _i0e(v); }); }

Eigen::ArrayXd ring_weich(const Eigen::ArrayXd& r, double radius, double breite, double sigma) {
  const double innen = radius - breite / 2.0;
  const double aussen = radius + breite / 2.0;
  const double s2 = sigma * sigma;
  Eigen::ArrayXd summe = Eigen::ArrayXd::Zero(r.size());
  for (int i = 0; i <= SIMPSON; ++i) {
    const double rho = innen + (aussen - innen) * i / SIMPSON;
    const double gewicht = (i == 0 || i == SIMPSON) ? 1.0 : (i % 2 == 1 ? 4.0 : 2.0);
    summe += gewicht * (rho / s2) * (-(r - rho).square() / (2.0 * s2)).exp() * _i0e(r * rho / s2);
  }
  return summe * (aussen - innen) / (3.0 * SIMPSON);
}

Werte<float> grund_werte(double radius, double dpr, Grund grund) {
  const int n = hof_px(radius, dpr);
  const int h = n / 2;
  Werte<float> w{n, std::vector<float>(static_cast<std::size_t>(n) * n * 3)};
  for (int ky = 0; ky < h; ++ky) {
    const double ay = ky + 0.5;
    for (int kx = 0; kx < h; ++kx) {
      const double ax = kx + 0.5;
      const double rho = std::hypot(ax, ay);
      const double r = rho / dpr;
      const double d = std::abs(r - radius);
      const double abfall = 1.0 - std::min(1.0, d / HOF_WEIT);
      const double hof = HOF_KRAFT * (0.6 * std::exp(-d / 13.0) + 0.4 * std::exp(-d / 42.0)) * abfall * abfall;
      const double innen =
          INNEN * std::pow(klemme((r - (radius - INNEN_TIEF)) / INNEN_TIEF, 0.0, 1.0), 1.9);
      const double deck = klemme(radius * dpr + 0.5 - rho, 0.0, 1.0);
      for (int c = 0; c < 3; ++c) {
        const double aussen = kanal(grund, c) + kanal(BLAU, c) * hof;
        const double drinnen = kanal(GLAS, c) + kanal(BLAU, c) * innen;
        const auto wert = static_cast<float>(std::min(255.0, aussen + (drinnen - aussen) * deck));
        // The quarter lies lower right; the other three are its mirrors.
        w.at(h + ky, h + kx, c) = wert;
        w.at(h + ky, h - 1 - kx, c) = wert;
        w.at(h - 1 - ky, h + kx, c) = wert;
        w.at(h - 1 - ky, h - 1 - kx, c) = wert;
      }
    }
  }
  return w;
}

Werte<float> schein_werte(double radius, double dpr, int lage, double fertig, double dreh) {
  const Tafel roh = farbtafel(lage, fertig);
  const int n = kasten_px(radius, dpr);
  const std::shared_ptr<const Gitter> gitter = _gitter(n);
  const Stellen stellen = _stellen(gitter->phi, dreh);
  const double je_punkt = TAFEL / (2.0 * PI * radius);
  const Eigen::ArrayXd orte = proben(radius);
  Werte<float> w{n, std::vector<float>(static_cast<std::size_t>(n) * n * 3, 0.0f)};
  for (const Weich& weich : WEICH) {
    Profil profil;
    const Eigen::ArrayXd p = 255.0 * weich.deckung * ring_weich(orte, radius, DAZA * weich.faktor, weich.sigma);
    profil.werte.assign(p.data(), p.data() + p.size());
    const FeinTafel tafel = _fein(_umlauf_glatt(roh, weich.sigma * je_punkt));
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        const auto staerke = static_cast<float>(profil.bei(gitter->rho(y, x) / dpr));
        if (staerke == 0.0f) continue;
        const int s = stellen(y, x);
        for (int c = 0; c < 3; ++c) w.at(y, x, c) += staerke * tafel(s, c);
      }
    }
  }
  for (float& v : w.v) v = std::max(v, 0.0f);
  return w;
}

Werte<double> referenz(double radius, double dpr, Grund grund, double zeit_ms, double fertig) {
  const int n = kasten_px(radius, dpr);
  const int rand = (hof_px(radius, dpr) - n) / 2;
  const Werte<float> boden = grund_werte(radius, dpr, grund);
  Werte<double> bild{n, std::vector<double>(static_cast<std::size_t>(n) * n * 3)};
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      for (int c = 0; c < 3; ++c) bild.at(y, x, c) = boden.at(rand + y, rand + x, c);
    }
  }
  const std::shared_ptr<const Gitter> gitter = _gitter(n);
  const Feld daza = _strich(gitter->rho, radius * dpr, DAZA * dpr);
  const double staerke = GRUNDRING + (GRUNDRING_ZIEL - GRUNDRING) * fertig;
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      for (int c = 0; c < 3; ++c) {
        const double basis = kanal(BLAU, c) + (kanal(HELL, c) - kanal(BLAU, c)) * fertig;
        bild.at(y, x, c) += daza(y, x) * basis * staerke;
      }
    }
  }
  const std::array<double, 2> drehungen{dreh1(zeit_ms), dreh2(zeit_ms)};
  for (int lage = 0; lage < 2; ++lage) {
    const double dreh = drehungen[static_cast<std::size_t>(lage)];
    const FeinTafel tafel = _fein(farbtafel(lage, fertig));
    const Stellen stellen = _stellen(gitter->phi, dreh);
    const Werte<float> schein = schein_werte(radius, dpr, lage, fertig, dreh);
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        const int s = stellen(y, x);
        for (int c = 0; c < 3; ++c) {
          bild.at(y, x, c) += daza(y, x) * 255.0 * tafel(s, c) + schein.at(y, x, c);
        }
      }
    }
  }
  for (double& v : bild.v) v = std::min(v, 255.0);
  return bild;
}

std::vector<std::uint8_t> _stufen(const Werte<float>& werte, std::uint64_t saat) {
  const std::size_t pixel = static_cast<std::size_t>(werte.n) * werte.n;
  std::vector<std::uint8_t> aus(pixel * 3);
  Pcg64 zufall(saat);
  for (std::size_t i = 0; i < pixel; ++i) {
    const float u = zufall.next_float();
    for (std::size_t c = 0; c < 3; ++c) {
      const float v = std::floor(werte.v[i * 3 + c] + u);
      // NaN falls to 0 as well.
      aus[i * 3 + c] = v >= 255.0f ? 255 : (v > 0.0f ? static_cast<std::uint8_t>(v) : 0);
    }
  }
  return aus;
}

std::vector<std::uint8_t> bildpunkte(std::string_view art, double radius, double dpr, Grund grund) {
  const ArtDaten* daten = art_daten(art);
  if (!daten) throw std::out_of_range("lichtkreis: unbekannte Art '" + std::string(art) + "'");
  const Werte<float> werte =
      daten->lage ? schein_werte(radius, dpr, *daten->lage, daten->fertig) : grund_werte(radius, dpr, grund);
  const std::vector<std::uint8_t> farben = _stufen(werte, daten->saat);
  const std::size_t pixel = farben.size() / 3;
  std::vector<std::uint8_t> aus(pixel * 4);
  for (std::size_t i = 0; i < pixel; ++i) {
    const std::uint8_t r = farben[i * 3], g = farben[i * 3 + 1], b = farben[i * 3 + 2];
    aus[i * 4] = b;
    aus[i * 4 + 1] = g;
    aus[i * 4 + 2] = r;
    aus[i * 4 + 3] = daten->lage ? std::max({r, g, b}) : std::uint8_t{255};
  }
  return aus;
}

}  // namespace quorvel::ui_qml::lichtkreis
