#include "overlays/zielrahmen/ring.h"

#include <algorithm>
#include <cmath>

namespace quorvel::zielrahmen {
namespace {

// How far the glow reaches into the target.
constexpr double TIEF = GLOW_INNEN * 2.5;

std::uint8_t byte(double x) { return static_cast<std::uint8_t>(std::nearbyint(x * 255.0)); }

}  // namespace

std::vector<Rechteck> glow_randflaechen(int w, int h, const Rechteck& k, int radius) {
  const int rand = static_cast<int>(std::ceil(std::max<double>(GLOW_AUSSEN, TIEF) + radius + 2));
  const int links = std::max(0, std::min(w, k.x + rand));
  const int rechts = std::max(links, std::min(w, k.x + k.w - rand));
  const int oben = std::max(0, std::min(h, k.y + rand));
  const int unten = std::max(oben, std::min(h, k.y + k.h - rand));
  if (rechts - links < 2 || unten - oben < 2) return {{0, 0, w, h}};
  return {
      {0, 0, links, oben},
      {rechts, 0, w - rechts, oben},
      {0, unten, links, h - unten},
      {rechts, unten, w - rechts, h - unten},
      {links, 0, rechts - links, oben},
      {links, unten, rechts - links, h - unten},
      {0, oben, links, unten - oben},
      {rechts, oben, w - rechts, unten - oben},
  };
}

Ring ring_fuer(std::span<const float> alle, int w, bool innen, int pw) {
  Ring ring;
  for (std::size_t p = 0; p < alle.size(); ++p) {
    const float d = innen ? -alle[p] : alle[p];
    if (!(d > -TIEF && d < GLOW_AUSSEN)) continue;
    ring.d.push_back(d);
    const auto spalten = static_cast<std::size_t>(w);
    ring.idx.push_back(static_cast<std::uint32_t>(p / spalten * static_cast<std::size_t>(pw) + p % spalten));
  }
  return ring;
}

Loch loch_fuer(const Rechteck& k, int radius, bool innen) {
  const int t = innen ? GLOW_AUSSEN + 1 : static_cast<int>(TIEF);
  return {k.x + t, k.y + t, k.x + k.w - t, k.y + k.h - t, std::max(1, radius - t)};
}

Abstandspunkte abstandspunkte(std::span<const float> d) {
  Abstandspunkte raus;
  raus.abstaende.assign(d.begin(), d.end());
  std::sort(raus.abstaende.begin(), raus.abstaende.end());
  // Equal as numbers is one entry: 0.0 and -0.0 share theirs.
  raus.abstaende.erase(std::unique(raus.abstaende.begin(), raus.abstaende.end()), raus.abstaende.end());
  raus.zuordnung.reserve(d.size());
  for (const float x : d) {
    const auto pos = std::lower_bound(raus.abstaende.begin(), raus.abstaende.end(), x);
    raus.zuordnung.push_back(static_cast<std::uint32_t>(pos - raus.abstaende.begin()));
  }
  return raus;
}

std::vector<Bgra> ring_farben(const GlowWerte& werte, const Rgb& farbe) {
  std::vector<Bgra> raus(werte.deck.size());
  for (std::size_t n = 0; n < raus.size(); ++n) {
    const double deck = werte.deck[n], weiss = werte.weiss[n];
    const auto ton = [&](double wert) { return byte((wert * (1 - weiss) + weiss) * deck); };
    raus[n] = {ton(farbe.b), ton(farbe.g), ton(farbe.r), byte(deck)};
  }
  return raus;
}

std::vector<float> gerade_profil(Seite seite, int n, const Rechteck& k, bool innen) {
  const int kante = seite == OBEN ? k.y : seite == UNTEN ? k.y + k.h : seite == LINKS ? k.x : k.x + k.w;
  const bool aussen_davor = seite == OBEN || seite == LINKS;
  const auto a = static_cast<float>(kante);
  std::vector<float> d;
  d.reserve(static_cast<std::size_t>(std::max(n, 0)));
  for (int i = 0; i < n; ++i) {
    const float mitte = static_cast<float>(i) + 0.5f;
    const float x = aussen_davor ? a - mitte : mitte - a;
    d.push_back(innen ? -x : x);
  }
  return d;
}

std::vector<Bgra> gerade_zeile(std::span<const float> profil, const GlowWerte& werte, const Rgb& farbe) {
  std::vector<Bgra> zeile = ring_farben(werte, farbe);
  for (std::size_t i = 0; i < zeile.size() && i < profil.size(); ++i)
    if (profil[i] <= -TIEF || profil[i] >= GLOW_AUSSEN) zeile[i] = {0, 0, 0, 0};
  return zeile;
}

namespace intern {

int stufe(double atem) { return static_cast<int>(std::nearbyint(std::clamp(atem, 0.0, 1.0) * ATEM_STUFEN)); }

int dib_raster(double n) {
  const long long pixel = static_cast<long long>(std::trunc(n));
  const long long raster = std::max(1LL, (pixel + DIB_RASTER - 1) / DIB_RASTER);
  return static_cast<int>(DIB_RASTER * raster);
}

}  // namespace intern
}  // namespace quorvel::zielrahmen
