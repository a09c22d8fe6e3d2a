#include "sessions/screen/vorschau_qt/x11_abgriff.h"

#include <stdexcept>

#include "platform/x11/x11_bildschirm.h"

namespace quorvel::bildschirm_vorschau {

X11Abgriff::X11Abgriff(const std::string& display) : zugang_(platform::x11::Bildschirmzugang::open(display)) {
  if (!zugang_) throw std::runtime_error("kein X-Server");
}

X11Abgriff::~X11Abgriff() = default;

Roh X11Abgriff::hole(const Schirm& q, const Ziel& ziel, const std::vector<Rechteck>& abdeck, std::uint32_t farbe) {
  if (!zugang_) throw std::runtime_error("Abgriff geschlossen");
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(ziel.breite) *
                                                           static_cast<std::size_t>(ziel.hoehe) * 4);
  if (!zugang_->hole(static_cast<int>(q.x), static_cast<int>(q.y), static_cast<int>(q.breite),
                     static_cast<int>(q.hoehe), static_cast<int>(ziel.breite), static_cast<int>(ziel.hoehe),
                     *bytes)) {
    throw std::runtime_error("Bildschirm nicht lesbar");
  }
  abdecken(*bytes, static_cast<int>(ziel.breite), static_cast<int>(ziel.hoehe), abdeck, ziel, farbe);
  return RohBytes(std::move(bytes));
}

void X11Abgriff::schliesse() { zugang_.reset(); }

}  // namespace quorvel::bildschirm_vorschau
