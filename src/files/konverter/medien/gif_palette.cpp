#include "files/konverter/medien/gif_palette.h"

#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>
#include <new>
#include <system_error>

namespace quorvel::konverter::medien::gif {
namespace {

constexpr int BITS = 5;  // the histogram's resolution a channel
constexpr int STUFEN = 1 << BITS;

struct Eimer {
  std::uint32_t schluessel;
  std::uint64_t anzahl;
  std::uint64_t summe[3];
};

int kanal(std::uint32_t k, int c) { return static_cast<int>((k >> (BITS * (2 - c))) & (STUFEN - 1)); }

struct Kiste {
  std::size_t von, bis;  // into the bucket list
  int weite = 0, achse = 0;
  std::uint64_t anzahl = 0;
};

void messen(Kiste& k, const std::vector<Eimer>& e) {
  int lo[3] = {STUFEN, STUFEN, STUFEN}, hi[3] = {-1, -1, -1};
  k.anzahl = 0;
  for (std::size_t i = k.von; i < k.bis; ++i) {
    for (int c = 0; c < 3; ++c) {
      lo[c] = std::min(lo[c], kanal(e[i].schluessel, c));
      hi[c] = std::max(hi[c], kanal(e[i].schluessel, c));
    }
    k.anzahl += e[i].anzahl;
  }
  k.weite = -1;
  for (int c = 0; c < 3; ++c) {
    if (hi[c] - lo[c] > k.weite) k.weite = hi[c] - lo[c], k.achse = c;
  }
}

[[noreturn]] void gif_fehler(int code, const std::filesystem::path& ziel) {
  const int nr = code == E_GIF_ERR_NOT_ENOUGH_MEM ? ENOMEM : code == E_GIF_ERR_DISK_IS_FULL ? ENOSPC : EIO;
  if (nr == ENOMEM) throw std::bad_alloc();
  throw std::filesystem::filesystem_error("gif write", ziel, std::error_code(nr, std::generic_category()));
}

}  // namespace

Palette median_cut(const std::uint8_t* rgb, std::size_t pixel, std::size_t farben) {
  std::vector<Eimer> alle(static_cast<std::size_t>(STUFEN) * STUFEN * STUFEN);
  for (std::size_t i = 0; i < alle.size(); ++i) alle[i].schluessel = static_cast<std::uint32_t>(i);
  for (std::size_t i = 0; i < pixel; ++i) {
    const std::uint8_t* p = rgb + 3 * i;
    auto& e = alle[(static_cast<std::size_t>(p[0] >> (8 - BITS)) << (2 * BITS)) |
                   (static_cast<std::size_t>(p[1] >> (8 - BITS)) << BITS) | (p[2] >> (8 - BITS))];
    ++e.anzahl;
    for (int c = 0; c < 3; ++c) e.summe[c] += p[c];
  }
  std::vector<Eimer> e;
  for (const auto& x : alle)
    if (x.anzahl) e.push_back(x);
  if (e.empty()) return {Farbe{0, 0, 0}};
  std::vector<Kiste> kisten{{0, e.size()}};
  messen(kisten[0], e);
  while (kisten.size() < farben) {
    // The box with the widest spread that still holds two colours is cut at its median pixel.
    auto it = std::max_element(kisten.begin(), kisten.end(), [](const Kiste& a, const Kiste& b) {
      const bool ta = a.bis - a.von > 1, tb = b.bis - b.von > 1;
      if (ta != tb) return !ta;
      return a.weite < b.weite;
    });
    if (it->bis - it->von < 2) break;
    Kiste k = *it;
    std::sort(e.begin() + static_cast<std::ptrdiff_t>(k.von), e.begin() + static_cast<std::ptrdiff_t>(k.bis),
              [c = k.achse](const Eimer& a, const Eimer& b) { return kanal(a.schluessel, c) < kanal(b.schluessel, c); });
    std::uint64_t halb = 0;
    std::size_t schnitt = k.von;
    while (schnitt < k.bis - 1 && halb + e[schnitt].anzahl <= k.anzahl / 2) halb += e[schnitt++].anzahl;
    if (schnitt == k.von) ++schnitt;
    Kiste a{k.von, schnitt}, b{schnitt, k.bis};
    messen(a, e);
    messen(b, e);
    *it = a;
    kisten.push_back(b);
  }
  Palette p;
  for (const auto& k : kisten) {
    std::uint64_t s[3] = {0, 0, 0}, n = 0;
    for (std::size_t i = k.von; i < k.bis; ++i) {
      for (int c = 0; c < 3; ++c) s[c] += e[i].summe[c];
      n += e[i].anzahl;
    }
    p.push_back({static_cast<std::uint8_t>(s[0] / n), static_cast<std::uint8_t>(s[1] / n),
                 static_cast<std::uint8_t>(s[2] / n)});
  }
  return p;
}

Abbilder::Abbilder(Palette p) : palette_(std::move(p)), cache_(std::size_t{1} << 18, -1) {}

std::uint8_t Abbilder::naechste(int r, int g, int b) {
  const std::size_t k = (static_cast<std::size_t>(r >> 2) << 12) | (static_cast<std::size_t>(g >> 2) << 6) |
                        static_cast<std::size_t>(b >> 2);
  if (cache_[k] >= 0) return static_cast<std::uint8_t>(cache_[k]);
  const int cr = (r & ~3) + 2, cg = (g & ~3) + 2, cb = (b & ~3) + 2;
  int beste = 0, abstand = 1 << 30;
  for (std::size_t i = 0; i < palette_.size(); ++i) {
    const int dr = cr - palette_[i][0], dg = cg - palette_[i][1], db = cb - palette_[i][2];
    const int a = dr * dr + dg * dg + db * db;
    if (a < abstand) abstand = a, beste = static_cast<int>(i);
  }
  cache_[k] = static_cast<std::int16_t>(beste);
  return static_cast<std::uint8_t>(beste);
}

std::vector<std::uint8_t> Abbilder::abbilden(const std::uint8_t* rgb, int breite, int hoehe, int stride,
                                             bool dither) {
  std::vector<std::uint8_t> aus(static_cast<std::size_t>(breite) * static_cast<std::size_t>(hoehe));
  // Two rows of carried error, in sixteenths, one pixel of margin each side.
  std::vector<int> jetzt(3 * static_cast<std::size_t>(breite + 2)), naechst(jetzt.size());
  for (int y = 0; y < hoehe; ++y) {
    const std::uint8_t* zeile = rgb + static_cast<std::ptrdiff_t>(y) * stride;
    std::fill(naechst.begin(), naechst.end(), 0);
    for (int x = 0; x < breite; ++x) {
      int v[3];
      for (int c = 0; c < 3; ++c) {
        v[c] = zeile[3 * x + c];
        if (dither) v[c] = std::clamp(v[c] + jetzt[3 * (x + 1) + c] / 16, 0, 255);
      }
      const std::uint8_t i = naechste(v[0], v[1], v[2]);
      aus[static_cast<std::size_t>(y) * breite + x] = i;
      if (!dither) continue;
      for (int c = 0; c < 3; ++c) {
        const int fehler = v[c] - palette_[i][c];
        jetzt[3 * (x + 2) + c] += fehler * 7;
        naechst[3 * x + c] += fehler * 3;
        naechst[3 * (x + 1) + c] += fehler * 5;
        naechst[3 * (x + 2) + c] += fehler;
      }
    }
    std::swap(jetzt, naechst);
  }
  return aus;
}

void schreiben(const std::filesystem::path& ziel, int breite, int hoehe, const Palette& palette,
               const std::vector<Bild>& bilder, int verzoegerung_ms) {
  int fehler = 0;
  GifFileType* g = EGifOpenFileName(ziel.c_str(), false, &fehler);
  if (!g) {
    const int nr = errno ? errno : EIO;
    throw std::filesystem::filesystem_error("gif open", ziel, std::error_code(nr, std::generic_category()));
  }
  struct Zu {
    GifFileType* g;
    bool offen = true;
    ~Zu() {
      int f = 0;
      if (offen) EGifCloseFile(g, &f);
    }
  } zu{g};
  std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)> karte(nullptr, GifFreeMapObject);
  {
    std::vector<GifColorType> farben(256, GifColorType{0, 0, 0});
    for (std::size_t i = 0; i < palette.size() && i < 256; ++i) farben[i] = {palette[i][0], palette[i][1], palette[i][2]};
    karte.reset(GifMakeMapObject(256, farben.data()));
    if (!karte) throw std::bad_alloc();
  }
  EGifSetGifVersion(g, true);
  auto ok = [&](int r) {
    if (r == GIF_ERROR) gif_fehler(g->Error, ziel);
  };
  ok(EGifPutScreenDesc(g, breite, hoehe, 8, 0, karte.get()));
  static const char netscape[] = "NETSCAPE2.0";
  const GifByteType schleife[3] = {1, 0, 0};  // loop count 0: forever
  ok(EGifPutExtensionLeader(g, APPLICATION_EXT_FUNC_CODE));
  ok(EGifPutExtensionBlock(g, 11, netscape));
  ok(EGifPutExtensionBlock(g, 3, schleife));
  ok(EGifPutExtensionTrailer(g));
  GraphicsControlBlock gcb{};
  gcb.DisposalMode = DISPOSE_DO_NOT;
  gcb.UserInputFlag = false;
  gcb.DelayTime = static_cast<int>(std::nearbyint(verzoegerung_ms / 10.0));
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType ext[4];
  const auto n = EGifGCBToExtension(&gcb, ext);
  for (const auto& b : bilder) {
    ok(EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext));
    ok(EGifPutImageDesc(g, 0, 0, breite, hoehe, false, nullptr));
    for (int y = 0; y < hoehe; ++y)
      ok(EGifPutLine(g, const_cast<GifPixelType*>(b.indizes.data()) + static_cast<std::ptrdiff_t>(y) * breite, breite));
  }
  zu.offen = false;
  if (EGifCloseFile(g, &fehler) == GIF_ERROR) gif_fehler(fehler, ziel);
}

}  // namespace quorvel::konverter::medien::gif
