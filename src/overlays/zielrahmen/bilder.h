#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "overlays/zielrahmen/bindungen.h"
#include "overlays/zielrahmen/ring.h"

// The persistent frame's pictures: a 32-bit DIB section in its own memory
// DC, of which only the ring of pixels that can glow is ever written, handed
// to a layered window. Made, drawn, shown and released on the frame thread.
namespace quorvel::zielrahmen::intern {

// A view into a picture's buffer: `h` rows of `w` pixels, rows `zeile`
// pixels apart.
struct Ansicht {
  const std::uint8_t* daten = nullptr;
  int zeile = 0, w = 0, h = 0;
  Bgra at(int x, int y) const;
};

class GlowBild {
 public:
  // Raises when no window system is there.
  GlowBild();
  virtual ~GlowBild() { frei(); }
  GlowBild(const GlowBild&) = delete;
  GlowBild& operator=(const GlowBild&) = delete;

  // Raises "CreateDIBSection fehlgeschlagen" before changing anything.
  virtual void neu(int w, int h, const Rechteck& kante, int radius, bool innen = false);
  virtual void malen(double atem, const Rgb& farbe);
  bool zeigen(const User32& u, Hwnd fenster, int x, int y, double alpha);
  // Harmless when repeated.
  void frei() noexcept;

  int w = 0, h = 0;
  Loch loch{0, 0, 1, 1, 1};

  Handle bitmap() const { return bmp_; }
  int puffer_breite() const { return pw_; }
  int puffer_hoehe() const { return ph_; }
  std::size_t gespeicherte_ringe() const { return speicher_.size(); }

 protected:
  void puffer_neu(int w, int h);
  virtual void puffer_fuer(int w, int h) { puffer_neu(w, h); }
  void schreiben(std::size_t k, const Bgra& farbe) { std::copy(farbe.begin(), farbe.end(), pixel_ + 4 * ring_.idx[k]); }
  Ansicht ansicht() const { return {pixel_, pw_, w, h}; }

  const Gdi32& gdi_;
  Handle dc_ = 0;
  Handle bmp_ = 0;
  Handle alt_ = 0;
  int pw_ = 0, ph_ = 0;
  std::uint8_t* pixel_ = nullptr;
  Ring ring_;

 private:
  using Schluessel = std::pair<int, std::array<double, 3>>;
  std::map<Schluessel, std::vector<Bgra>> speicher_;
  BLENDFUNCTION mischung_{0, 0, 255, 1};
  POINT ziel_{0, 0};
  SIZE groesse_{0, 0};
  POINT quelle_{0, 0};
};

// A corner or the single full piece: the same pixels as GlowBild, coloured
// once per distinct distance, in a raster buffer that only grows.
class RandBild : public GlowBild {
 public:
  void neu(int w, int h, const Rechteck& kante, int radius, bool innen = false) override;
  void malen(double atem, const Rgb& farbe) override;
  Ansicht sichtbare_pixel() const { return ansicht(); }

  // Kept by the window set: the geometry the pixels were last made for.
  std::optional<std::array<int, 8>> ecke_key;

 protected:
  void puffer_fuer(int w, int h) override;

 private:
  Abstandspunkte punkte_;
  std::optional<int> letzte_stufe_;
  std::optional<Rgb> letzte_farbe_;
  GlowWerte werte_;
};

// A straight edge: one profile across the edge, copied along it.
class GeradeBild : public GlowBild {
 public:
  void neu(int w, int h, const Rechteck& kante, int radius, bool innen, Seite seite);
  void malen(double atem, const Rgb& farbe) override;
  Ansicht sichtbare_pixel() const { return ansicht(); }

 private:
  using GlowBild::neu;
  struct ProfilSchluessel {
    Seite seite;
    int n, a;
    bool innen;
    bool operator==(const ProfilSchluessel&) const = default;
  };
  bool horizontal_ = false;
  std::vector<float> d_;
  std::optional<ProfilSchluessel> profil_key_;
  std::optional<int> letzte_stufe_;
  std::optional<Rgb> letzte_farbe_;
  GlowWerte werte_;
};

}  // namespace quorvel::zielrahmen::intern
