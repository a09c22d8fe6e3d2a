#include "overlays/zielrahmen/bilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace quorvel::zielrahmen::intern {
namespace {

// Two rings of every breathing step, enough for a colour change mid-fade.
constexpr std::size_t SPEICHER_MAX = 2 * (ATEM_STUFEN + 1);

double drei_stellen(double x) { return std::nearbyint(x * 1000.0) / 1000.0; }

}  // namespace

Bgra Ansicht::at(int x, int y) const {
  const std::uint8_t* p = daten + 4 * (static_cast<std::size_t>(y) * zeile + x);
  return {p[0], p[1], p[2], p[3]};
}

GlowBild::GlowBild() : gdi_(gdi32()) {
  user32();  // zeigen needs it; made now so a missing one shows at once
  dc_ = gdi_.CreateCompatibleDC(0);
}

void GlowBild::puffer_neu(int w_neu, int h_neu) {
  BITMAPINFOHEADER kopf{};
  kopf.biSize = sizeof(BITMAPINFOHEADER);
  kopf.biWidth = w_neu;
  kopf.biHeight = -h_neu;  // rows top-down
  kopf.biPlanes = 1;
  kopf.biBitCount = 32;
  void* bits = nullptr;
  const Handle neu_bmp = gdi_.CreateDIBSection(0, &kopf, platform::DIB_RGB_COLORS, &bits, 0, 0);
  if (!neu_bmp || !bits) {
    if (neu_bmp) gdi_.DeleteObject(neu_bmp);
    throw std::runtime_error("CreateDIBSection fehlgeschlagen");
  }
  const Handle vorher = gdi_.SelectObject(dc_, neu_bmp);
  if (bmp_)
    gdi_.DeleteObject(bmp_);
  else
    alt_ = vorher;
  bmp_ = neu_bmp;
  w = pw_ = w_neu;
  h = ph_ = h_neu;
  pixel_ = static_cast<std::uint8_t*>(bits);
}

void GlowBild::neu(int w_neu, int h_neu, const Rechteck& kante, int radius, bool innen) {
  puffer_fuer(w_neu, h_neu);
  ring_ = ring_fuer(glow_abstand(w_neu, h_neu, kante, radius), w_neu, innen, pw_);
  speicher_.clear();
  loch = loch_fuer(kante, radius, innen);
}

void GlowBild::malen(double atem, const Rgb& farbe) {
  const int s = stufe(atem);
  const Schluessel key{s, {drei_stellen(farbe.r), drei_stellen(farbe.g), drei_stellen(farbe.b)}};
  const std::vector<Bgra>* ring = nullptr;
  std::vector<Bgra> frisch;
  if (auto it = speicher_.find(key); it != speicher_.end()) {
    ring = &it->second;
  } else {
    frisch = ring_farben(glow_werte(ring_.d, s / static_cast<double>(ATEM_STUFEN)), farbe);
    // A full cache keeps what it has; this ring is used once.
    ring = speicher_.size() < SPEICHER_MAX ? &speicher_.emplace(key, std::move(frisch)).first->second
                                           : &frisch;
  }
  for (std::size_t k = 0; k < ring->size(); ++k) schreiben(k, (*ring)[k]);
}

bool GlowBild::zeigen(const User32& u, Hwnd fenster, int x, int y, double alpha) {
  mischung_.SourceConstantAlpha = static_cast<std::uint8_t>(std::clamp(std::trunc(alpha), 0.0, 255.0));
  ziel_ = {x, y};
  groesse_ = {w, h};
  try {
    return u.UpdateLayeredWindow(fenster, 0, &ziel_, &groesse_, dc_, &quelle_, 0, &mischung_,
                                 platform::ULW_ALPHA);
  } catch (...) {
    return false;
  }
}

void GlowBild::frei() noexcept {
  if (alt_ && dc_) gdi_.SelectObject(dc_, alt_);
  if (bmp_) gdi_.DeleteObject(bmp_);
  if (dc_) gdi_.DeleteDC(dc_);
  alt_ = bmp_ = dc_ = 0;
  pixel_ = nullptr;
}

void RandBild::puffer_fuer(int w_neu, int h_neu) {
  const int pw = dib_raster(w_neu), ph = dib_raster(h_neu);
  if (bmp_ && pw <= pw_ && ph <= ph_)
    std::memset(pixel_, 0, static_cast<std::size_t>(pw_) * ph_ * 4);
  else
    puffer_neu(std::max(pw, pw_), std::max(ph, ph_));
  w = w_neu;
  h = h_neu;
}

void RandBild::neu(int w_neu, int h_neu, const Rechteck& kante, int radius, bool innen) {
  GlowBild::neu(w_neu, h_neu, kante, radius, innen);
  punkte_ = abstandspunkte(ring_.d);
  letzte_stufe_.reset();
  letzte_farbe_.reset();
}

void RandBild::malen(double atem, const Rgb& farbe) {
  const int s = stufe(atem);
  if (s == letzte_stufe_ && farbe == letzte_farbe_) return;  // the buffer holds this picture
  if (s != letzte_stufe_) {
    werte_ = glow_werte(punkte_.abstaende, s / static_cast<double>(ATEM_STUFEN));
    letzte_stufe_ = s;
  }
  const std::vector<Bgra> tafel = ring_farben(werte_, farbe);
  for (std::size_t k = 0; k < punkte_.zuordnung.size(); ++k) schreiben(k, tafel[punkte_.zuordnung[k]]);
  letzte_farbe_ = farbe;
}

void GeradeBild::neu(int w_neu, int h_neu, const Rechteck& kante, int radius, bool innen,
                     Seite seite) {
  const int pw = dib_raster(w_neu), ph = dib_raster(h_neu);
  // Each side grows on its own; the buffer never shrinks.
  if (pw > pw_ || ph > ph_) puffer_neu(std::max(pw, pw_), std::max(ph, ph_));
  w = w_neu;
  h = h_neu;
  horizontal_ = seite == OBEN || seite == UNTEN;
  loch = loch_fuer(kante, radius, innen);
  const int n = horizontal_ ? h : w;
  const int a = seite == OBEN ? kante.y : seite == UNTEN ? kante.y + kante.h : seite == LINKS ? kante.x : kante.x + kante.w;
  // The length along the edge is not part of the key: a strip that only
  // grows or shrinks keeps its profile and glow values.
  const ProfilSchluessel key{seite, n, a, innen};
  if (key != profil_key_) {
    d_ = gerade_profil(seite, n, kante, innen);
    profil_key_ = key;
    letzte_stufe_.reset();
  }
  letzte_farbe_.reset();
}

void GeradeBild::malen(double atem, const Rgb& farbe) {
  const int s = stufe(atem);
  if (s == letzte_stufe_ && farbe == letzte_farbe_) return;
  if (s != letzte_stufe_) {
    werte_ = glow_werte(d_, s / static_cast<double>(ATEM_STUFEN));
    letzte_stufe_ = s;
  }
  const std::vector<Bgra> zeile = gerade_zeile(d_, werte_, farbe);
  for (int y = 0; y < h; ++y) {
    std::uint8_t* reihe = pixel_ + 4 * static_cast<std::size_t>(y) * pw_;
    for (int x = 0; x < w; ++x) {
      const Bgra& p = zeile[static_cast<std::size_t>(horizontal_ ? y : x)];
      std::copy(p.begin(), p.end(), reihe + 4 * x);
    }
  }
  letzte_farbe_ = farbe;
}

}  // namespace quorvel::zielrahmen::intern
