#include "files/konverter/bild/skalieren.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace quorvel::konverter::bild {
namespace {

struct Ebene {
  AVPixelFormat format;
  int bytes;
};

Ebene ebene_fuer(Modus m) {
  if (m == Modus::I16) return {AV_PIX_FMT_GRAY16, 2};
  if (m == Modus::F) return {AV_PIX_FMT_GRAYF32, 4};
  return {AV_PIX_FMT_GRAY8, 1};
}

// Scales one plane of `kanaele` interleaved channels, channel `k`.
void kanal(const Raster& q, Raster& z, int kanaele, int k, const Ebene& e, int flags) {
  SwsContext* ctx = sws_getContext(q.breite, q.hoehe, e.format, z.breite, z.hoehe, e.format, flags, nullptr, nullptr, nullptr);
  if (!ctx) throw std::bad_alloc();
  const std::unique_ptr<SwsContext, void (*)(SwsContext*)> zu(ctx, sws_freeContext);
  const auto qw = static_cast<std::size_t>(q.breite) * static_cast<std::size_t>(e.bytes);
  const auto zw = static_cast<std::size_t>(z.breite) * static_cast<std::size_t>(e.bytes);
  // Rows padded to 64 bytes: swscale's SIMD paths read past the last pixel.
  const auto qs = (qw + 63) / 64 * 64 + 64;
  const auto zs = (zw + 63) / 64 * 64 + 64;
  std::vector<std::uint8_t> ein(qs * static_cast<std::size_t>(q.hoehe) + 64), aus(zs * static_cast<std::size_t>(z.hoehe) + 64);
  const int bpp = bytes_pro_pixel(q.modus);
  for (int y = 0; y < q.hoehe; ++y) {
    const std::uint8_t* zeile = q.px(0, y);
    std::uint8_t* d = ein.data() + static_cast<std::size_t>(y) * qs;
    if (kanaele == 1) {
      std::memcpy(d, zeile, qw);
    } else {
      for (int x = 0; x < q.breite; ++x) d[x] = zeile[x * bpp + k];
    }
  }
  const std::uint8_t* quellen[4] = {ein.data(), nullptr, nullptr, nullptr};
  const int qschritt[4] = {static_cast<int>(qs), 0, 0, 0};
  std::uint8_t* ziele[4] = {aus.data(), nullptr, nullptr, nullptr};
  const int zschritt[4] = {static_cast<int>(zs), 0, 0, 0};
  sws_scale(ctx, quellen, qschritt, 0, q.hoehe, ziele, zschritt);
  const int zbpp = bytes_pro_pixel(z.modus);
  for (int y = 0; y < z.hoehe; ++y) {
    std::uint8_t* zeile = z.px(0, y);
    const std::uint8_t* s = aus.data() + static_cast<std::size_t>(y) * zs;
    if (kanaele == 1) {
      std::memcpy(zeile, s, zw);
    } else {
      for (int x = 0; x < z.breite; ++x) zeile[x * zbpp + k] = s[x];
    }
  }
}

}  // namespace

Raster skaliert_auf(const Raster& im_in, int b, int h, Filter filter) {
  b = std::max(1, b);
  h = std::max(1, h);
  const Raster* im = &im_in;
  Raster umgesetzt;
  if (im->modus == Modus::P || im->modus == Modus::EINS || im->modus == Modus::I32) {
    const Modus m = im->modus == Modus::P ? (hat_alpha(*im) ? Modus::RGBA : Modus::RGB)
                    : im->modus == Modus::EINS ? Modus::L
                                               : Modus::F;
    umgesetzt = konvertiert(*im, m);
    im = &umgesetzt;
  }
  Raster z(im->modus, b, h);
  z.icc = im->icc;
  z.exif = im->exif;
  z.dauer_ms = im->dauer_ms;
  const int art = filter == Filter::LANCZOS ? SWS_LANCZOS : filter == Filter::BICUBIC ? SWS_BICUBIC : SWS_AREA;
  const int flags = art | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT;
  const Ebene e = ebene_fuer(im->modus);
  const int kanaele = e.bytes == 1 ? bytes_pro_pixel(im->modus) : 1;
  for (int k = 0; k < kanaele; ++k) kanal(*im, z, kanaele, k, e, flags);
  if (im_in.modus == Modus::I32) return konvertiert(z, Modus::I32);
  return z;
}

}  // namespace quorvel::konverter::bild
