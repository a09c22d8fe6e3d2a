#pragma once

#include <QImage>

#include <array>
#include <cstdint>
#include <vector>

#include "sessions/screen/bild_aufnahme_daza/quelle.h"
#include "sessions/screen/bildschirm_vorschau/groessen.h"

// Shrinks a duplication source's frame on the graphics card: the frame
// goes into a texture with a mip chain, the card averages it down level by
// level, and only the one level wanted comes back to memory (0.9 MB instead
// of 14.7 MB at 2560 × 1440). Two read-back textures take turns, so from the
// second call on the thread reads what the card finished a call earlier and
// never waits for it; the picture is then one call behind.
namespace quorvel::bildschirm_vorschau {

class GpuVerkleinerer {
 public:
  // `q` has delivered a frame. Raises BildFehler when an object cannot be
  // made, after giving back what was made.
  explicit GpuVerkleinerer(bild_aufnahme_daza::Quelle& q, int min_breite = BREITE_MAX);
  ~GpuVerkleinerer() { frei(); }
  GpuVerkleinerer(const GpuVerkleinerer&) = delete;
  GpuVerkleinerer& operator=(const GpuVerkleinerer&) = delete;

  // The level read back (0: none), and the picture's size.
  static int stufe_fuer(int breite, int hoehe, int min_breite);
  int stufe() const { return stufe_; }
  int breite() const { return breite_; }
  int hoehe() const { return hoehe_; }

  // A picture that owns its pixels, Format_RGB32. Raises BildFehler when
  // the read-back cannot be mapped.
  QImage hole();
  // Gives back the textures; harmless twice and after the source is gone.
  void frei();

 private:
  bild_aufnahme_daza::Quelle& q_;
  platform::dxgi::ID3D11DeviceContext* ktx_;
  int stufe_ = 0;
  int breite_ = 1;
  int hoehe_ = 1;
  bild_aufnahme_daza::DxRef<platform::dxgi::ID3D11Texture2D> mip_;
  std::array<bild_aufnahme_daza::DxRef<platform::dxgi::ID3D11Texture2D>, 2> lager_;
  int dran_ = 0;
  std::array<bool, 2> gefuellt_{false, false};
  std::vector<std::uint8_t> puffer_;
};

}  // namespace quorvel::bildschirm_vorschau
