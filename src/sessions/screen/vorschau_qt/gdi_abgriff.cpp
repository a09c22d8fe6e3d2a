#include "sessions/screen/vorschau_qt/gdi_abgriff.h"

#include <cstring>
#include <stdexcept>
#include <system_error>

#include "core/os_fehler.h"
#include "platform/backend.h"

namespace quorvel::bildschirm_vorschau {
namespace {

[[noreturn]] void os_fehler(const std::string& text, std::uint32_t code) {
  throw core::OsFehler(std::error_code(static_cast<int>(code), std::system_category()), text, "gdi");
}

}  // namespace

GdiAbgriff::GdiAbgriff(std::shared_ptr<platform::GuiApi> win) : w_(std::move(win)) {}

void GdiAbgriff::_oeffnen() {
  if (!w_) w_ = platform::gui_api();
  if (!w_) os_fehler("GetDC: Schreibtisch nicht zu holen", platform::ERROR_CALL_NOT_IMPLEMENTED);
  const auto dc = w_->get_dc(0);
  if (!dc.ok() || dc.value == 0) os_fehler("GetDC: Schreibtisch nicht zu holen", dc.last_error);
  schirm_ = dc.value;
  const auto mem = w_->create_compatible_dc(schirm_);
  if (!mem.ok() || mem.value == 0) os_fehler("CreateCompatibleDC", mem.last_error);
  mem_ = mem.value;
  w_->set_stretch_blt_mode(mem_, platform::COLORONCOLOR);
}

void GdiAbgriff::_dib_frei() {
  if (bmp_) {
    if (mem_ && alt_) w_->select_object(mem_, *alt_);
    w_->delete_object(bmp_);
  }
  bmp_ = 0;
  alt_.reset();
  mass_ = {0, 0};
}

void GdiAbgriff::_neue_dib(int breite, int hoehe) {
  _dib_frei();
  // A negative height: the first row in memory is the top row.
  const auto dib = w_->create_dib_section(mem_, breite, -hoehe, 32, platform::BI_RGB);
  if (!dib.ok() || dib.value.bitmap == 0) os_fehler("CreateDIBSection", dib.last_error);
  bmp_ = dib.value.bitmap;
  bits_ = dib.value.bits;
  mass_ = {breite, hoehe};
  alt_ = w_->select_object(mem_, bmp_).value;
}

platform::Handle GdiAbgriff::_pinsel_fuer(std::uint32_t farbe) {
  if (pinsel_ && pinsel_farbe_ == farbe) return pinsel_;
  if (pinsel_) w_->delete_object(pinsel_);
  pinsel_ = 0;
  pinsel_farbe_.reset();
  const auto b = w_->create_solid_brush(farbe);
  if (b.ok() && b.value) {
    pinsel_ = b.value;
    pinsel_farbe_ = farbe;
  }
  return pinsel_;
}

Roh GdiAbgriff::hole(const Schirm& quelle, const Ziel& ziel, const std::vector<Rechteck>& abdeck,
                     std::uint32_t farbe) {
  if (!schirm_) _oeffnen();
  const int zb = static_cast<int>(ziel.breite);
  const int zh = static_cast<int>(ziel.hoehe);
  if (zb < 1 || zh < 1) throw std::invalid_argument("Zielgroesse ohne Flaeche");
  if (mass_ != std::pair{zb, zh}) _neue_dib(zb, zh);
  const auto blt = w_->stretch_blt(mem_, 0, 0, zb, zh, schirm_, static_cast<std::int32_t>(quelle.x),
                                   static_cast<std::int32_t>(quelle.y), static_cast<std::int32_t>(quelle.breite),
                                   static_cast<std::int32_t>(quelle.hoehe), platform::SRCCOPY);
  if (!blt.ok() || !blt.value) os_fehler("StretchBlt", blt.last_error);
  if (!abdeck.empty()) {
    const platform::Handle pinsel = _pinsel_fuer(farbe);
    for (const auto& [l, t, r, u] : abdeck) {
      w_->fill_rect(mem_,
                    platform::RECT{static_cast<std::int32_t>(l), static_cast<std::int32_t>(t),
                                   static_cast<std::int32_t>(r), static_cast<std::int32_t>(u)},
                    pinsel);
    }
  }
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(zb) * zh * 4);
  std::memcpy(bytes->data(), bits_, bytes->size());
  return RohBytes(std::move(bytes));
}

void GdiAbgriff::schliesse() {
  if (!w_) return;
  _dib_frei();
  if (pinsel_) w_->delete_object(pinsel_);
  pinsel_ = 0;
  pinsel_farbe_.reset();
  if (mem_) w_->delete_dc(mem_);
  if (schirm_) w_->release_dc(0, schirm_);
  mem_ = 0;
  schirm_ = 0;
}

}  // namespace quorvel::bildschirm_vorschau
