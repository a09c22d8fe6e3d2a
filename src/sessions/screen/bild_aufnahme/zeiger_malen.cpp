#include "sessions/screen/bild_aufnahme/zeiger_malen.h"

#include <algorithm>
#include <stdexcept>

#include "core/logging.h"

namespace quorvel::bild_aufnahme {

namespace {

using bild_aufnahme_daza::ZeigerFormDaten;

logging::Channel& log() { return logging::get("bild_aufnahme"); }

void braucht(const ZeigerFormDaten& f, std::size_t reihen, std::size_t breite_bytes) {
  if (f.breite < 0 || f.hoehe < 0 || f.schritt < 0 || breite_bytes > static_cast<std::size_t>(f.schritt) ||
      f.roh.size() < reihen * static_cast<std::size_t>(f.schritt)) {
    throw std::length_error("Zeigerform kuerzer als ihre Masse");
  }
}

std::shared_ptr<ZeigerBild> leer(int b, int h) {
  auto z = std::make_shared<ZeigerBild>();
  z->breite = b;
  z->hoehe = h;
  z->deck.assign(static_cast<std::size_t>(b) * h * 3, 0);
  z->alpha.assign(static_cast<std::size_t>(b) * h, 0);
  return z;
}

std::shared_ptr<ZeigerBild> einfarbig(const ZeigerFormDaten& f) {
  const int b = f.breite, h = f.hoehe / 2;
  braucht(f, static_cast<std::size_t>(2 * h), (static_cast<std::size_t>(b) + 7) / 8);
  auto z = leer(b, h);
  std::vector<std::uint8_t> flip(static_cast<std::size_t>(b) * h * 3, 0);
  bool kippt = false;
  auto bit = [&](int reihe, int x) {
    return (f.roh[static_cast<std::size_t>(reihe) * f.schritt + x / 8] >> (7 - x % 8)) & 1;
  };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < b; ++x) {
      const int und = bit(y, x), oder = bit(y + h, x);
      const std::size_t i = static_cast<std::size_t>(y) * b + x;
      const std::uint16_t farbe = (!und && oder) ? 255 : 0;
      for (int c = 0; c < 3; ++c) z->deck[i * 3 + c] = farbe;
      z->alpha[i] = und ? 0 : 255;
      if (und && oder) {
        for (int c = 0; c < 3; ++c) flip[i * 3 + c] = 255;
        kippt = true;
      }
    }
  }
  if (kippt) z->xr = std::move(flip);
  return z;
}

std::shared_ptr<ZeigerBild> farbig(const ZeigerFormDaten& f, bool maske) {
  const int b = f.breite, h = f.hoehe;
  auto z = leer(b, h);
  std::vector<std::uint8_t> flip(static_cast<std::size_t>(b) * h * 3, 0);
  bool kippt = false;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < b; ++x) {
      const std::uint8_t* p = f.roh.data() + static_cast<std::size_t>(y) * f.schritt + x * 4;
      const std::size_t i = static_cast<std::size_t>(y) * b + x;
      for (int c = 0; c < 3; ++c) z->deck[i * 3 + c] = p[c];
      if (!maske) {
        z->alpha[i] = p[3];
      } else if (p[3] == 0) {
        z->alpha[i] = 255;
      } else {
        for (int c = 0; c < 3; ++c) {
          flip[i * 3 + c] = p[c];
          kippt = kippt || p[c] != 0;
        }
      }
    }
  }
  if (kippt) z->xr = std::move(flip);
  return z;
}

}  // namespace

std::shared_ptr<const ZeigerBild> zeiger_bild(const ZeigerFormDaten& form) {
  try {
    if (form.typ == bild_aufnahme_daza::ZEIGER_EINFARBIG) return einfarbig(form);
    braucht(form, static_cast<std::size_t>(std::max(0, form.hoehe)), static_cast<std::size_t>(std::max(0, form.breite)) * 4);
    if (form.typ == bild_aufnahme_daza::ZEIGER_FARBE) return farbig(form, false);
    if (form.typ == bild_aufnahme_daza::ZEIGER_MASKE) return farbig(form, true);
    return nullptr;
  } catch (const std::exception& e) {
    log().log(logging::Level::Error, "Mauszeiger nicht lesbar", e.what());
    return nullptr;
  }
}

bool zeichne_zeiger(Flaeche& bild, const ZeigerBild& z, int x, int y) {
  const int x0 = std::max(0, x), y0 = std::max(0, y);
  const int x1 = std::min(bild.breite, x + z.breite), y1 = std::min(bild.hoehe, y + z.hoehe);
  if (x0 >= x1 || y0 >= y1) return false;
  for (int py = y0; py < y1; ++py) {
    std::uint8_t* reihe = bild.daten + static_cast<std::size_t>(py) * bild.schritt;
    for (int px = x0; px < x1; ++px) {
      const std::size_t i = static_cast<std::size_t>(py - y) * z.breite + (px - x);
      const std::uint16_t a = z.alpha[i];
      std::uint8_t* ziel = reihe + px * 4;
      for (int c = 0; c < 3; ++c) {
        const std::uint16_t unten = z.xr ? static_cast<std::uint16_t>(ziel[c] ^ (*z.xr)[i * 3 + c]) : ziel[c];
        ziel[c] = static_cast<std::uint8_t>((z.deck[i * 3 + c] * a + unten * (255 - a) + 127) / 255);
      }
    }
  }
  return true;
}

}  // namespace quorvel::bild_aufnahme
