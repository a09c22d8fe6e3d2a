#include "overlays/zielrahmen/glow_rand.h"

#include <algorithm>
#include <stdexcept>

namespace quorvel::zielrahmen::intern {
namespace {

// The text alone, so the frame's log line reads exactly as the failure.
[[noreturn]] void randfehler(const char* text) { throw std::runtime_error(text); }

// The corner of the target the piece belongs to, in the piece's coordinates.
std::array<int, 8> ecke(int teile, int nr, const Rechteck& f, const Rechteck& k, int radius, bool innen) {
  const int ex = k.x - f.x + (nr == 1 || nr == 3 ? k.w : 0);
  const int ey = k.y - f.y + (nr == 2 || nr == 3 ? k.h : 0);
  return {teile, nr, f.w, f.h, ex, ey, radius, innen ? 1 : 0};
}

template <class Bild>
std::shared_ptr<GlowBild> uebernehmen(const std::shared_ptr<GlowBild>& alt) {
  if (alt && typeid(*alt) == typeid(Bild)) return alt;
  return std::make_shared<Bild>();
}

}  // namespace

void GlowRand::neu(int w, int h, const Rechteck& kante, int radius, bool innen) {
  std::vector<Rechteck> neue_flaechen = glow_randflaechen(w, h, kante, radius);
  const bool acht = neue_flaechen.size() == 8;
  std::vector<std::shared_ptr<GlowBild>> neue;
  try {
    for (std::size_t nr = 0; nr < neue_flaechen.size(); ++nr) {
      const Rechteck& f = neue_flaechen[nr];
      if (f.w <= 0 || f.h <= 0) {
        neue.push_back(nullptr);
        continue;
      }
      const std::shared_ptr<GlowBild> alt = nr < teile.size() ? teile[nr] : nullptr;
      const Rechteck lokal{kante.x - f.x, kante.y - f.y, kante.w, kante.h};
      if (acht && nr >= 4) {
        auto bild = uebernehmen<GeradeBild>(alt);
        neue.push_back(bild);
        static_cast<GeradeBild&>(*bild).neu(f.w, f.h, lokal, radius, innen, static_cast<Seite>(nr));
        continue;
      }
      auto bild = uebernehmen<RandBild>(alt);
      neue.push_back(bild);
      auto& rand = static_cast<RandBild&>(*bild);
      const auto key = ecke(static_cast<int>(neue_flaechen.size()), static_cast<int>(nr), f, kante, radius, innen);
      if (rand.ecke_key != key) {
        rand.neu(f.w, f.h, lokal, radius, innen);
        rand.ecke_key = key;
      }
    }
  } catch (...) {
    for (const auto& bild : neue)
      if (bild) bild->frei();
    throw;
  }
  for (const auto& bild : teile)
    if (bild && std::find(neue.begin(), neue.end(), bild) == neue.end()) bild->frei();
  teile = std::move(neue);
  flaechen = std::move(neue_flaechen);
}

void GlowRand::malen(double atem, const Rgb& farbe) {
  for (const auto& bild : teile)
    if (bild) bild->malen(atem, farbe);
}

bool GlowRand::zeigen(const User32& u, std::span<const Hwnd> fenster, int x, int y, double alpha) {
  bool ok = true;
  const std::size_t n = std::min({fenster.size(), teile.size(), flaechen.size()});
  for (std::size_t nr = 0; nr < n; ++nr) {
    if (!teile[nr]) continue;
    ok = teile[nr]->zeigen(u, fenster[nr], x + flaechen[nr].x, y + flaechen[nr].y, alpha) && ok;
  }
  return ok;
}

void GlowRand::verschieben(const User32& u, std::span<const Hwnd> fenster, int x, int y) {
  Handle batch = u.BeginDeferWindowPos(static_cast<int>(teile.size()));
  if (!batch) randfehler("Randbewegung konnte nicht vorbereitet werden");
  const std::size_t n = std::min({fenster.size(), teile.size(), flaechen.size()});
  for (std::size_t nr = 0; nr < n; ++nr) {
    if (!teile[nr]) continue;
    batch = u.DeferWindowPos(batch, fenster[nr], platform::HWND_TOPMOST, x + flaechen[nr].x,
                             y + flaechen[nr].y, 0, 0, platform::SWP_NOACTIVATE | platform::SWP_NOSIZE);
    if (!batch) randfehler("Randbewegung fehlgeschlagen");
  }
  if (!u.EndDeferWindowPos(batch)) randfehler("Randbewegung wurde nicht übernommen");
}

void GlowRand::frei() noexcept {
  for (const auto& bild : teile)
    if (bild) bild->frei();
  teile.clear();
}

}  // namespace quorvel::zielrahmen::intern
