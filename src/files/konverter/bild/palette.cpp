#include "files/konverter/bild/palette.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>

namespace quorvel::konverter::bild {
namespace {

using Farbe = std::array<std::uint8_t, 4>;

std::uint32_t schluessel(const Farbe& c) {
  return static_cast<std::uint32_t>(c[0]) | static_cast<std::uint32_t>(c[1]) << 8 |
         static_cast<std::uint32_t>(c[2]) << 16 | static_cast<std::uint32_t>(c[3]) << 24;
}
Farbe farbe(std::uint32_t k) {
  return {static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k >> 8), static_cast<std::uint8_t>(k >> 16),
          static_cast<std::uint8_t>(k >> 24)};
}

Farbe lesen(const Raster& im, std::size_t i) {
  const std::uint8_t* p = im.daten.data() + i * static_cast<std::size_t>(bytes_pro_pixel(im.modus));
  return {p[0], p[1], p[2], im.modus == Modus::RGBA ? p[3] : std::uint8_t{255}};
}

struct Eintrag {
  std::uint32_t farbe;
  std::uint64_t anzahl;
};

std::vector<Eintrag> histogramm(const Raster& im) {
  std::unordered_map<std::uint32_t, std::uint64_t> h;
  const std::size_t n = static_cast<std::size_t>(im.breite) * static_cast<std::size_t>(im.hoehe);
  for (std::size_t i = 0; i < n; ++i) ++h[schluessel(lesen(im, i))];
  std::vector<Eintrag> v;
  v.reserve(h.size());
  for (const auto& [k, a] : h) v.push_back({k, a});
  std::sort(v.begin(), v.end(), [](const Eintrag& a, const Eintrag& b) { return a.farbe < b.farbe; });
  return v;
}

Farbe mittel(const Eintrag* von, const Eintrag* bis) {
  std::array<double, 4> s{};
  double n = 0;
  for (const Eintrag* e = von; e != bis; ++e) {
    const Farbe c = farbe(e->farbe);
    for (int k = 0; k < 4; ++k) s[static_cast<std::size_t>(k)] += static_cast<double>(c[static_cast<std::size_t>(k)]) * static_cast<double>(e->anzahl);
    n += static_cast<double>(e->anzahl);
  }
  Farbe c{};
  for (int k = 0; k < 4; ++k) c[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(s[static_cast<std::size_t>(k)] / n + 0.5);
  return c;
}

// Median cut over the distinct colours: the box holding the most pixels is
// split at the weighted median of its widest channel.
std::vector<Farbe> median_cut(std::vector<Eintrag> v, int farben, int kanaele) {
  struct Kiste {
    std::size_t von, bis;
    std::uint64_t pixel;
  };
  auto pixel = [&](std::size_t a, std::size_t b) {
    std::uint64_t s = 0;
    for (std::size_t i = a; i < b; ++i) s += v[i].anzahl;
    return s;
  };
  std::vector<Kiste> kisten{{0, v.size(), pixel(0, v.size())}};
  while (static_cast<int>(kisten.size()) < farben) {
    auto it = std::max_element(kisten.begin(), kisten.end(), [](const Kiste& a, const Kiste& b) {
      const bool ta = a.bis - a.von > 1, tb = b.bis - b.von > 1;
      return ta != tb ? !ta : a.pixel < b.pixel;
    });
    if (it->bis - it->von < 2) break;
    int breitester = 0, spanne = -1;
    for (int k = 0; k < kanaele; ++k) {
      int lo = 255, hi = 0;
      for (std::size_t i = it->von; i < it->bis; ++i) {
        const int c = farbe(v[i].farbe)[static_cast<std::size_t>(k)];
        lo = std::min(lo, c);
        hi = std::max(hi, c);
      }
      if (hi - lo > spanne) spanne = hi - lo, breitester = k;
    }
    std::sort(v.begin() + static_cast<std::ptrdiff_t>(it->von), v.begin() + static_cast<std::ptrdiff_t>(it->bis),
              [&](const Eintrag& a, const Eintrag& b) {
                return farbe(a.farbe)[static_cast<std::size_t>(breitester)] < farbe(b.farbe)[static_cast<std::size_t>(breitester)];
              });
    std::uint64_t halb = 0;
    std::size_t schnitt = it->von + 1;
    for (std::size_t i = it->von; i + 1 < it->bis; ++i) {
      halb += v[i].anzahl;
      schnitt = i + 1;
      if (2 * halb >= it->pixel) break;
    }
    const Kiste a{it->von, schnitt, pixel(it->von, schnitt)};
    const Kiste b{schnitt, it->bis, pixel(schnitt, it->bis)};
    *it = a;
    kisten.push_back(b);
  }
  std::vector<Farbe> pal;
  for (const auto& k : kisten) pal.push_back(mittel(v.data() + k.von, v.data() + k.bis));
  return pal;
}

// The fast tree: colours fall into buckets of their top four bits per
// channel; the most populated buckets give the palette as their means.
std::vector<Farbe> oktalbaum(const std::vector<Eintrag>& v, int farben) {
  std::unordered_map<std::uint32_t, std::vector<Eintrag>> eimer;
  for (const auto& e : v) eimer[e.farbe & 0xF0F0F0F0u].push_back(e);
  std::vector<std::pair<std::uint64_t, const std::vector<Eintrag>*>> reihe;
  for (const auto& [k, inhalt] : eimer) {
    std::uint64_t s = 0;
    for (const auto& e : inhalt) s += e.anzahl;
    reihe.emplace_back(s, &inhalt);
  }
  std::sort(reihe.begin(), reihe.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second->front().farbe < b.second->front().farbe;
  });
  std::vector<Farbe> pal;
  for (std::size_t i = 0; i < reihe.size() && static_cast<int>(pal.size()) < farben; ++i) {
    pal.push_back(mittel(reihe[i].second->data(), reihe[i].second->data() + reihe[i].second->size()));
  }
  return pal;
}

class Naechste {
 public:
  explicit Naechste(const std::vector<Farbe>& pal) : pal_(pal) {}
  std::uint8_t operator()(const Farbe& c) {
    const auto k = schluessel(c);
    if (auto it = cache_.find(k); it != cache_.end()) return it->second;
    int beste = 0;
    long bester = -1;
    for (std::size_t i = 0; i < pal_.size(); ++i) {
      long d = 0;
      for (std::size_t j = 0; j < 4; ++j) {
        const long x = static_cast<long>(c[j]) - pal_[i][j];
        d += x * x;
      }
      if (bester < 0 || d < bester) bester = d, beste = static_cast<int>(i);
    }
    cache_.emplace(k, static_cast<std::uint8_t>(beste));
    return static_cast<std::uint8_t>(beste);
  }

 private:
  const std::vector<Farbe>& pal_;
  std::unordered_map<std::uint32_t, std::uint8_t> cache_;
};

}  // namespace

std::optional<int> farben_zaehlen(const Raster& im_in, int grenze) {
  const Raster im = im_in.modus == Modus::RGB || im_in.modus == Modus::RGBA ? im_in : konvertiert(im_in, Modus::RGBA);
  std::unordered_map<std::uint32_t, char> gesehen;
  const std::size_t n = static_cast<std::size_t>(im.breite) * static_cast<std::size_t>(im.hoehe);
  for (std::size_t i = 0; i < n; ++i) {
    gesehen.emplace(schluessel(lesen(im, i)), 0);
    if (static_cast<int>(gesehen.size()) > grenze) return std::nullopt;
  }
  return static_cast<int>(gesehen.size());
}

Raster quantisiert(const Raster& im_in, int farben, Quantisierer art, bool dithern) {
  const Raster im = im_in.modus == Modus::RGB || im_in.modus == Modus::RGBA
                        ? im_in
                        : konvertiert(im_in, hat_alpha(im_in) ? Modus::RGBA : Modus::RGB);
  farben = std::clamp(farben, 1, 256);
  const auto hist = histogramm(im);
  std::vector<Farbe> pal;
  const bool genau = static_cast<int>(hist.size()) <= farben;
  if (genau) {
    for (const auto& e : hist) pal.push_back(farbe(e.farbe));
  } else if (art == Quantisierer::OKTALBAUM) {
    pal = oktalbaum(hist, farben);
  } else {
    pal = median_cut(hist, farben, im.modus == Modus::RGBA ? 4 : 3);
  }
  Raster r(Modus::P, im.breite, im.hoehe);
  r.palette = pal;
  r.icc = im.icc;
  r.dauer_ms = im.dauer_ms;
  Naechste naechste(pal);
  const int kanaele = im.modus == Modus::RGBA ? 4 : 3;
  if (!dithern || genau) {
    const std::size_t n = static_cast<std::size_t>(im.breite) * static_cast<std::size_t>(im.hoehe);
    for (std::size_t i = 0; i < n; ++i) r.daten[i] = naechste(lesen(im, i));
    return r;
  }
  // Floyd-Steinberg: the error of each pixel goes 7/16 right and 3/16, 5/16
  // and 1/16 to the row below.
  const auto w = static_cast<std::size_t>(im.breite);
  std::vector<std::array<int, 4>> jetzt(w + 2), naechst(w + 2);
  for (int y = 0; y < im.hoehe; ++y) {
    std::fill(naechst.begin(), naechst.end(), std::array<int, 4>{});
    for (std::size_t x = 0; x < w; ++x) {
      const Farbe c = lesen(im, static_cast<std::size_t>(y) * w + x);
      Farbe soll{};
      for (std::size_t k = 0; k < 4; ++k) {
        const int fehler = static_cast<int>(k) < kanaele ? jetzt[x + 1][k] / 16 : 0;
        soll[k] = static_cast<std::uint8_t>(std::clamp(c[k] + fehler, 0, 255));
      }
      const std::uint8_t idx = naechste(soll);
      r.daten[static_cast<std::size_t>(y) * w + x] = idx;
      for (std::size_t k = 0; k < static_cast<std::size_t>(kanaele); ++k) {
        const int e = soll[k] - pal[idx][k];
        jetzt[x + 2][k] += e * 7;
        naechst[x][k] += e * 3;
        naechst[x + 1][k] += e * 5;
        naechst[x + 2][k] += e;
      }
    }
    std::swap(jetzt, naechst);
  }
  return r;
}

}  // namespace quorvel::konverter::bild
