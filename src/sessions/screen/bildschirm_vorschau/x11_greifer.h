#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sessions/screen/bild_aufnahme_daza/bildschirme.h"
#include "sessions/screen/bildschirm_vorschau/abdecken.h"

// The preview's grab on X11: one monitor at the grab size, with the
// program's own windows covered before the picture leaves the grabber.
namespace quorvel::platform::x11 {
class Bildschirmzugang;
}

namespace quorvel::bildschirm_vorschau {

struct Bild {
  int breite = 0;
  int hoehe = 0;
  std::vector<std::uint8_t> bgra;  // opaque, rows top to bottom
};

class X11Greifer {
 public:
  // Null when no desktop answers at `display`.
  static std::unique_ptr<X11Greifer> open(const std::string& display);
  ~X11Greifer();

  // None when the grab fails (the monitor left the desktop, the server went).
  std::optional<Bild> hole(const bild_aufnahme_daza::Bildschirm& schirm, const std::vector<Rechteck>& eigene,
                           std::uint32_t farbe);

 private:
  explicit X11Greifer(std::unique_ptr<platform::x11::Bildschirmzugang> zugang);
  std::unique_ptr<platform::x11::Bildschirmzugang> zugang_;
};

}  // namespace quorvel::bildschirm_vorschau
