#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/gui_api.h"
#include "sessions/screen/vorschau_qt/vorschau_faden.h"

// The preview's plain grab through GDI: one StretchBlt from the desktop
// into a small 32-bit section, already at the grab size, the own windows
// painted over before the bytes leave. The DCs stay open from frame to
// frame, the section is remade only for a new size and the brush only for
// a new colour, so a steady preview makes no GDI object per frame.
namespace quorvel::bildschirm_vorschau {

class GdiAbgriff final : public Abgriff {
 public:
  // None: the platform's calls at the first grab.
  explicit GdiAbgriff(std::shared_ptr<platform::GuiApi> win = {});
  ~GdiAbgriff() override { schliesse(); }

  // BGRX bytes of exactly the grab size, top row first. Raises
  // core::OsFehler "StretchBlt" with the system's code, or for a desktop,
  // DC or section that cannot be had.
  Roh hole(const Schirm& quelle, const Ziel& ziel, const std::vector<Rechteck>& abdeck,
           std::uint32_t farbe) override;
  std::string weg() const override { return "gdi"; }
  // Frees every handle; the next grab opens again.
  void schliesse() override;

 private:
  void _oeffnen();
  void _neue_dib(int breite, int hoehe);
  void _dib_frei();
  platform::Handle _pinsel_fuer(std::uint32_t farbe);

  std::shared_ptr<platform::GuiApi> w_;
  platform::Handle schirm_ = 0;
  platform::Handle mem_ = 0;
  platform::Handle bmp_ = 0;
  std::optional<platform::Handle> alt_;
  std::uint32_t* bits_ = nullptr;
  std::pair<int, int> mass_{0, 0};
  platform::Handle pinsel_ = 0;
  std::optional<std::uint32_t> pinsel_farbe_;
};

}  // namespace quorvel::bildschirm_vorschau
