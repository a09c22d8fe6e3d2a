#pragma once

#include <memory>
#include <span>
#include <vector>

#include "overlays/zielrahmen/bilder.h"

// The persistent glow as up to eight pieces, each with its own picture and
// layered window, so the transparent middle has neither. The windows belong
// to the frame thread and are handed in, window nr for piece nr.
namespace quorvel::zielrahmen::intern {

class GlowRand {
 public:
  GlowRand() = default;
  ~GlowRand() { frei(); }
  GlowRand(const GlowRand&) = delete;
  GlowRand& operator=(const GlowRand&) = delete;

  // Keeps every picture that still fits its piece. On failure the pictures
  // met so far are released and only frei remains allowed.
  void neu(int w, int h, const Rechteck& kante, int radius, bool innen = false);
  void malen(double atem, const Rgb& farbe);
  // Every piece is tried; true when all took their picture.
  bool zeigen(const User32& u, std::span<const Hwnd> fenster, int x, int y, double alpha);
  // One deferred batch; no picture is touched. Raises std::runtime_error.
  void verschieben(const User32& u, std::span<const Hwnd> fenster, int x, int y);
  void frei() noexcept;

  // Null for a piece of no width or height.
  std::vector<std::shared_ptr<GlowBild>> teile;
  std::vector<Rechteck> flaechen;
};

}  // namespace quorvel::zielrahmen::intern
