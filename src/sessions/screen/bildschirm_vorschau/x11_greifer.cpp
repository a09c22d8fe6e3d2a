#include "sessions/screen/bildschirm_vorschau/x11_greifer.h"

#include "platform/x11/x11_bildschirm.h"
#include "sessions/screen/bildschirm_vorschau/groessen.h"

namespace quorvel::bildschirm_vorschau {

std::unique_ptr<X11Greifer> X11Greifer::open(const std::string& display) {
  auto zugang = platform::x11::Bildschirmzugang::open(display);
  if (!zugang) return nullptr;
  return std::unique_ptr<X11Greifer>(new X11Greifer(std::move(zugang)));
}

X11Greifer::X11Greifer(std::unique_ptr<platform::x11::Bildschirmzugang> zugang) : zugang_(std::move(zugang)) {}
X11Greifer::~X11Greifer() = default;

std::optional<Bild> X11Greifer::hole(const bild_aufnahme_daza::Bildschirm& s, const std::vector<Rechteck>& eigene,
                                     std::uint32_t farbe) {
  const auto [b, h] = hol_groesse(s.breite, s.hoehe);
  Bild bild{b, h, std::vector<std::uint8_t>(static_cast<std::size_t>(b) * static_cast<std::size_t>(h) * 4)};
  if (!zugang_->hole(s.x, s.y, s.breite, s.hoehe, b, h, bild.bgra)) return std::nullopt;
  const Ziel ziel{b, h};
  abdecken(bild.bgra, b, h, abdeck_rechtecke(eigene, Schirm{s.x, s.y, s.breite, s.hoehe}, ziel), ziel, farbe);
  return bild;
}

}  // namespace quorvel::bildschirm_vorschau
