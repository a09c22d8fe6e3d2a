#include "overlays/zielrahmen/geometrie.h"

#include <algorithm>
#include <cmath>

namespace quorvel::zielrahmen {
namespace {

constexpr int PLATZ = GAP + BAND;

bool leer(const std::optional<Rechteck>& r) { return !r || r->w <= 0 || r->h <= 0; }

}  // namespace

std::vector<Einzug> lagen_einzuege() {
  std::vector<Einzug> raus;
  for (const Lage& l : LAGEN) raus.push_back({BAND - l.versatz - l.dicke, l.dicke, l.rolle});
  return raus;
}

bool nach_innen(const Rechteck& z, const std::optional<Rechteck>& arbeit) {
  if (leer(arbeit)) return false;
  const Rechteck& a = *arbeit;
  const bool passt = z.x - PLATZ >= a.x && z.y - PLATZ >= a.y && z.x + z.w + PLATZ <= a.x + a.w &&
                     z.y + z.h + PLATZ <= a.y + a.h;
  return !passt;
}

Rechteck overlay_rect(const Rechteck& z, bool innen) {
  if (innen) return z;
  return {z.x - PLATZ, z.y - PLATZ, z.w + 2 * PLATZ, z.h + 2 * PLATZ};
}

int aussen_radius(bool innen, int ziel_radius) { return innen ? ziel_radius : ziel_radius + PLATZ; }

GlowGeometrie glow_geometrie(const Rechteck& z, const std::optional<Rechteck>& arbeit) {
  int x0 = z.x - GLOW_AUSSEN, y0 = z.y - GLOW_AUSSEN;
  int x1 = z.x + z.w + GLOW_AUSSEN, y1 = z.y + z.h + GLOW_AUSSEN;
  if (!leer(arbeit)) {
    x0 = std::max(x0, arbeit->x);
    y0 = std::max(y0, arbeit->y);
    x1 = std::min(x1, arbeit->x + arbeit->w);
    y1 = std::min(y1, arbeit->y + arbeit->h);
  }
  return {{x0, y0, std::max(1, x1 - x0), std::max(1, y1 - y0)}, {z.x - x0, z.y - y0, z.w, z.h}, ZIEL_RADIUS};
}

std::vector<float> glow_abstand(int w, int h, const Rechteck& k, int radius) {
  // The scalars are doubles; the per-pixel work is single precision, as the
  // glow images store it.
  const double r = std::min({static_cast<double>(radius), k.w / 2.0, k.h / 2.0});
  const auto rf = static_cast<float>(r);
  const auto cx = static_cast<float>(k.x + k.w / 2.0), cy = static_cast<float>(k.y + k.h / 2.0);
  const auto hx = static_cast<float>(k.w / 2.0 - r), hy = static_cast<float>(k.h / 2.0 - r);
  std::vector<float> qx(static_cast<std::size_t>(std::max(w, 0)));
  for (int i = 0; i < w; ++i) qx[static_cast<std::size_t>(i)] = std::abs(static_cast<float>(i) + 0.5f - cx) - hx;
  std::vector<float> d;
  d.reserve(qx.size() * static_cast<std::size_t>(std::max(h, 0)));
  for (int j = 0; j < h; ++j) {
    const float qy = std::abs(static_cast<float>(j) + 0.5f - cy) - hy;
    const float my = std::max(qy, 0.0f);
    for (const float q : qx) {
      const float mx = std::max(q, 0.0f);
      d.push_back(std::sqrt(mx * mx + my * my) + std::min(std::max(q, qy), 0.0f) - rf);
    }
  }
  return d;
}

GlowWerte glow_werte(std::span<const float> d, double atem) {
  const double a = std::min(std::max(atem, 0.0), 1.0);
  const double staerke = 0.55 + 0.3 * a;
  const double weite = 6.6 + 5.4 * a;
  const double innen_stark = 0.22 + 0.16 * a;
  GlowWerte raus{std::vector<float>(d.size()), std::vector<float>(d.size(), 0.0f)};
  for (std::size_t n = 0; n < d.size(); ++n) {
    const double x = d[n];
    const double rand = std::clamp((GLOW_AUSSEN - x) / 9.6, 0.0, 1.0);
    const double schein = x > 0 ? staerke * std::exp(-x / weite) * rand : 0.0;
    const double linie = std::clamp(1.25 - std::abs(x - 0.75), 0.0, 1.0);
    const double innen = x < 0 ? innen_stark * std::exp(x / 3.0) : 0.0;
    raus.deck[n] = static_cast<float>(1 - (1 - linie) * (1 - schein) * (1 - innen));
  }
  return raus;
}

}  // namespace quorvel::zielrahmen
