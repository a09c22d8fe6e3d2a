#pragma once

#include <memory>
#include <string>

#include "sessions/screen/vorschau_qt/vorschau_faden.h"

// The preview's grabber on X11: the desktop rectangle through shared memory
// (or a plain image request), reduced on the CPU to the grab size and with
// the own windows covered before the bytes leave it.
namespace quorvel::platform::x11 {
class Bildschirmzugang;
}

namespace quorvel::bildschirm_vorschau {

class X11Abgriff final : public Abgriff {
 public:
  // Raises std::runtime_error when no desktop answers at `display`.
  explicit X11Abgriff(const std::string& display = {});
  ~X11Abgriff() override;
  Roh hole(const Schirm& quelle, const Ziel& ziel, const std::vector<Rechteck>& abdeck,
           std::uint32_t farbe) override;
  void schliesse() override;

 private:
  std::unique_ptr<platform::x11::Bildschirmzugang> zugang_;
};

}  // namespace quorvel::bildschirm_vorschau
