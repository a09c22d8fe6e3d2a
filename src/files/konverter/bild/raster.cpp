#include "files/konverter/bild/raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quorvel::konverter::bild {
namespace {

bool tief(Modus m) { return m == Modus::I16 || m == Modus::I32 || m == Modus::F; }
bool grau(Modus m) { return m == Modus::EINS || m == Modus::L || m == Modus::LA || tief(m); }

std::uint8_t klemmen(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// One pixel's grey value at full depth; colour modes give their luma.
double grauwert(const Raster& im, const std::uint8_t* p);

std::array<std::uint8_t, 4> rgba(const Raster& im, const std::uint8_t* p) {
  switch (im.modus) {
    case Modus::EINS:
    case Modus::L: return {p[0], p[0], p[0], 255};
    case Modus::LA: return {p[0], p[0], p[0], p[1]};
    case Modus::P: return p[0] < im.palette.size() ? im.palette[p[0]] : std::array<std::uint8_t, 4>{0, 0, 0, 255};
    case Modus::RGB: return {p[0], p[1], p[2], 255};
    case Modus::RGBA: return {p[0], p[1], p[2], p[3]};
    case Modus::CMYK:
      return {static_cast<std::uint8_t>(255 - std::min(255, p[0] + p[3])),
              static_cast<std::uint8_t>(255 - std::min(255, p[1] + p[3])),
              static_cast<std::uint8_t>(255 - std::min(255, p[2] + p[3])), 255};
    case Modus::I16:
    case Modus::I32:
    case Modus::F: {
      const std::uint8_t g = klemmen(grauwert(im, p));
      return {g, g, g, 255};
    }
  }
  return {0, 0, 0, 255};
}

double grauwert(const Raster& im, const std::uint8_t* p) {
  switch (im.modus) {
    case Modus::I16: {
      std::uint16_t v;
      std::memcpy(&v, p, 2);
      return v;
    }
    case Modus::I32: {
      std::int32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
    case Modus::F: {
      float v;
      std::memcpy(&v, p, 4);
      return v;
    }
    default: {
      const auto c = rgba(im, p);
      // ITU-R 601 in the integer form image libraries use.
      return static_cast<double>((c[0] * 299 + c[1] * 587 + c[2] * 114 + 500) / 1000);
    }
  }
}

void schreiben(Modus m, std::uint8_t* z, const std::array<std::uint8_t, 4>& c, double g) {
  switch (m) {
    case Modus::EINS: z[0] = g >= 128 ? 255 : 0; break;
    case Modus::L: z[0] = klemmen(g); break;
    case Modus::LA: z[0] = klemmen(g); z[1] = c[3]; break;
    case Modus::RGB: z[0] = c[0]; z[1] = c[1]; z[2] = c[2]; break;
    case Modus::RGBA: std::memcpy(z, c.data(), 4); break;
    case Modus::CMYK: z[0] = 255 - c[0]; z[1] = 255 - c[1]; z[2] = 255 - c[2]; z[3] = 0; break;
    case Modus::I16: {
      const auto v = static_cast<std::uint16_t>(std::clamp(std::lround(g), 0L, 65535L));
      std::memcpy(z, &v, 2);
      break;
    }
    case Modus::I32: {
      const auto v = static_cast<std::int32_t>(std::clamp<double>(std::nearbyint(g), -2147483648.0, 2147483647.0));
      std::memcpy(z, &v, 4);
      break;
    }
    case Modus::F: {
      const auto v = static_cast<float>(g);
      std::memcpy(z, &v, 4);
      break;
    }
    case Modus::P: break;
  }
}

}  // namespace

const char* name(Modus m) {
  constexpr const char* NAMEN[] = {"1", "L", "LA", "P", "RGB", "RGBA", "CMYK", "I;16", "I", "F"};
  return NAMEN[static_cast<int>(m)];
}

int bytes_pro_pixel(Modus m) {
  switch (m) {
    case Modus::EINS:
    case Modus::L:
    case Modus::P: return 1;
    case Modus::LA:
    case Modus::I16: return 2;
    case Modus::RGB: return 3;
    default: return 4;
  }
}

Raster::Raster(Modus m, int b, int h) : modus(m), breite(b), hoehe(h) {
  daten.assign(static_cast<std::size_t>(b) * static_cast<std::size_t>(h) * static_cast<std::size_t>(bytes_pro_pixel(m)), 0);
}

bool hat_alpha(const Raster& im) {
  if (im.modus == Modus::RGBA || im.modus == Modus::LA) return true;
  if (im.modus != Modus::P) return false;
  return std::any_of(im.palette.begin(), im.palette.end(), [](const auto& c) { return c[3] != 255; });
}

Raster konvertiert(const Raster& im, Modus ziel) {
  if (ziel == Modus::P) throw std::invalid_argument("a palette comes from quantising");
  Raster r(ziel, im.breite, im.hoehe);
  r.icc = im.icc;
  r.exif = im.exif;
  r.dauer_ms = im.dauer_ms;
  if (ziel == im.modus) {
    r.daten = im.daten;
    return r;
  }
  const int qb = bytes_pro_pixel(im.modus);
  const int zb = bytes_pro_pixel(ziel);
  const bool nur_grau = grau(ziel) && ziel != Modus::LA;
  const std::size_t n = static_cast<std::size_t>(im.breite) * static_cast<std::size_t>(im.hoehe);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* p = im.daten.data() + i * static_cast<std::size_t>(qb);
    std::uint8_t* z = r.daten.data() + i * static_cast<std::size_t>(zb);
    if (nur_grau && grau(im.modus)) {
      schreiben(ziel, z, {}, grauwert(im, p));
    } else {
      const auto c = rgba(im, p);
      schreiben(ziel, z, c, tief(im.modus) ? grauwert(im, p) : static_cast<double>((c[0] * 299 + c[1] * 587 + c[2] * 114 + 500) / 1000));
    }
  }
  return r;
}

Raster aufgerichtet(const Raster& im, int o) {
  if (o < 2 || o > 8) return im;
  const bool quer = o >= 5;
  Raster r = im;
  r.breite = quer ? im.hoehe : im.breite;
  r.hoehe = quer ? im.breite : im.hoehe;
  const int bpp = bytes_pro_pixel(im.modus);
  const int w = im.breite, h = im.hoehe;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int nx = x, ny = y;
      switch (o) {
        case 2: nx = w - 1 - x; break;
        case 3: nx = w - 1 - x; ny = h - 1 - y; break;
        case 4: ny = h - 1 - y; break;
        case 5: nx = y; ny = x; break;
        case 6: nx = h - 1 - y; ny = x; break;
        case 7: nx = h - 1 - y; ny = w - 1 - x; break;
        case 8: nx = y; ny = w - 1 - x; break;
      }
      std::memcpy(r.px(nx, ny), im.px(x, y), static_cast<std::size_t>(bpp));
    }
  }
  return r;
}

void einsetzen(Raster& ziel, const Raster& teil, int x, int y) {
  if (ziel.modus != teil.modus) throw std::invalid_argument("einsetzen: modes differ");
  const int bpp = bytes_pro_pixel(ziel.modus);
  for (int ty = 0; ty < teil.hoehe; ++ty) {
    const int zy = y + ty;
    if (zy < 0 || zy >= ziel.hoehe) continue;
    const int von = std::max(0, -x);
    const int bis = std::min(teil.breite, ziel.breite - x);
    if (bis <= von) continue;
    std::memcpy(ziel.px(x + von, zy), teil.px(von, ty), static_cast<std::size_t>((bis - von) * bpp));
  }
}

}  // namespace quorvel::konverter::bild
