#include "files/tonwerk/ocr_bild.h"

#include "files/konverter/bild/exif.h"
#include "files/konverter/bild/lesen.h"
#include "files/konverter/bild/skalieren.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace quorvel::tonwerk::ocr {

namespace bild = konverter::bild;

bild::Raster bild_laden(const std::filesystem::path& pfad) { return bild_laden(bild::lesen(pfad)); }

bild::Raster bild_laden(const bild::Raster& quelle) {
  bild::Raster im = quelle;
  try {
    if (!im.exif.empty()) im = bild::aufgerichtet(im, bild::orientierung(im.exif));
  } catch (...) {
    im = quelle;  // the picture as stored
  }
  if (im.modus == bild::Modus::RGBA || im.modus == bild::Modus::LA ||
      (im.modus == bild::Modus::P && bild::hat_alpha(im))) {
    const bild::Raster rgba = bild::konvertiert(im, bild::Modus::RGBA);
    bild::Raster aus(bild::Modus::RGB, rgba.breite, rgba.hoehe);
    const std::size_t n = static_cast<std::size_t>(rgba.breite) * static_cast<std::size_t>(rgba.hoehe);
    for (std::size_t i = 0; i < n; ++i) {
      const unsigned a = rgba.daten[4 * i + 3];
      for (int c = 0; c < 3; ++c)
        aus.daten[3 * i + static_cast<std::size_t>(c)] =
            static_cast<std::uint8_t>((rgba.daten[4 * i + static_cast<std::size_t>(c)] * a + 255U * (255U - a) + 127U) / 255U);
    }
    return aus;
  }
  return im.modus == bild::Modus::RGB ? im : bild::konvertiert(im, bild::Modus::RGB);
}

namespace {
int seite_32(double x) {
  const auto q = static_cast<int>(std::nearbyint(x / 32.0));
  return std::max(32, 32 * q);
}
}  // namespace

DetEingabe vorbereiten_det(const bild::Raster& rgb_ein) {
  const bild::Raster rgb = rgb_ein.modus == bild::Modus::RGB ? rgb_ein : bild::konvertiert(rgb_ein, bild::Modus::RGB);
  const int b = rgb.breite, h = rgb.hoehe;
  const int seite = std::max(b, h);
  const double f = seite > MAX_SEITE   ? static_cast<double>(MAX_SEITE) / seite
                   : seite < MIN_SEITE ? static_cast<double>(MIN_SEITE) / seite
                                       : 1.0;
  DetEingabe d;
  d.nb = seite_32(b * f);
  d.nh = seite_32(h * f);
  const bild::Raster s = bild::skaliert_auf(rgb, d.nb, d.nh, f > 1 ? bild::Filter::BICUBIC : bild::Filter::LANCZOS);
  const std::size_t ebene = static_cast<std::size_t>(d.nb) * static_cast<std::size_t>(d.nh);
  d.daten.resize(3 * ebene);
  for (std::size_t i = 0; i < ebene; ++i)
    for (std::size_t c = 0; c < 3; ++c)
      d.daten[c * ebene + i] = (static_cast<float>(s.daten[3 * i + c]) / 255.0F - MITTEL[c]) / STREU[c];
  d.fx = static_cast<double>(d.nb) / b;
  d.fy = static_cast<double>(d.nh) / h;
  return d;
}

std::pair<std::vector<std::int32_t>, int> beschrifte(const std::vector<float>& maske, int breite, int hoehe) {
  const auto w = static_cast<std::size_t>(breite);
  std::vector<std::int32_t> karte(w * static_cast<std::size_t>(hoehe), 0);
  std::vector<std::int32_t> eltern{0};
  auto wurzel = [&](std::int32_t a) {
    while (eltern[static_cast<std::size_t>(a)] != a) {
      eltern[static_cast<std::size_t>(a)] = eltern[static_cast<std::size_t>(eltern[static_cast<std::size_t>(a)])];
      a = eltern[static_cast<std::size_t>(a)];
    }
    return a;
  };
  struct Lauf {
    std::size_t s, e;
    std::int32_t id;
  };
  std::vector<Lauf> vorige, diese;
  for (int y = 0; y < hoehe; ++y) {
    diese.clear();
    const float* zeile = maske.data() + static_cast<std::size_t>(y) * w;
    std::size_t j = 0;
    for (std::size_t x = 0; x < w;) {
      if (!(zeile[x] > 0)) {
        ++x;
        continue;
      }
      const std::size_t s = x;
      while (x < w && zeile[x] > 0) ++x;
      const std::size_t e = x;
      std::int32_t nid = 0;
      while (j < vorige.size() && vorige[j].e <= s) ++j;
      for (std::size_t k = j; k < vorige.size() && vorige[k].s < e; ++k) {
        const std::int32_t r = wurzel(vorige[k].id);
        if (nid == 0) {
          nid = r;
        } else {
          const std::int32_t r2 = wurzel(nid);
          if (r != r2) eltern[static_cast<std::size_t>(r)] = r2;
        }
      }
      if (nid == 0) {
        nid = static_cast<std::int32_t>(eltern.size());
        eltern.push_back(nid);
      }
      diese.push_back({s, e, nid});
      std::fill(karte.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * w + s),
                karte.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * w + e), nid);
    }
    std::swap(vorige, diese);
  }
  if (eltern.size() == 1) return {std::move(karte), 0};
  std::map<std::int32_t, std::int32_t> final_;
  std::vector<std::int32_t> wurzeln(eltern.size(), 0);
  for (std::size_t l = 1; l < eltern.size(); ++l) {
    wurzeln[l] = wurzel(static_cast<std::int32_t>(l));
    final_[wurzeln[l]] = 0;
  }
  std::int32_t n = 0;
  for (auto& [r, neu] : final_) neu = ++n;
  std::vector<std::int32_t> tabelle(eltern.size(), 0);
  for (std::size_t l = 1; l < eltern.size(); ++l) tabelle[l] = final_[wurzeln[l]];
  for (auto& v : karte) v = tabelle[static_cast<std::size_t>(v)];
  return {std::move(karte), n};
}

std::vector<Kasten> finde_kaesten(const Karte& karte, double fx, double fy, std::pair<int, int> groesse,
                                  double schwelle, double kasten_schwelle, double aufweiten) {
  std::vector<float> maske(karte.werte.size());
  for (std::size_t i = 0; i < maske.size(); ++i) maske[i] = static_cast<double>(karte.werte[i]) > schwelle ? 1.0F : 0.0F;
  const auto [labels, n] = beschrifte(maske, karte.breite, karte.hoehe);
  std::vector<Kasten> aus;
  if (n == 0) return aus;
  struct Flaeche {
    std::size_t zahl = 0;
    int x0 = 1 << 30, x1 = -1, y0 = 1 << 30, y1 = -1;
    double summe = 0.0;
  };
  std::vector<Flaeche> f(static_cast<std::size_t>(n) + 1);
  for (int y = 0; y < karte.hoehe; ++y)
    for (int x = 0; x < karte.breite; ++x) {
      const std::int32_t l = labels[static_cast<std::size_t>(y) * static_cast<std::size_t>(karte.breite) + static_cast<std::size_t>(x)];
      if (l == 0) continue;
      auto& a = f[static_cast<std::size_t>(l)];
      ++a.zahl;
      a.x0 = std::min(a.x0, x), a.x1 = std::max(a.x1, x + 1);
      a.y0 = std::min(a.y0, y), a.y1 = std::max(a.y1, y + 1);
      a.summe += static_cast<double>(karte.at(x, y));
    }
  const auto [breite, hoehe] = groesse;
  for (std::size_t l = 1; l < f.size(); ++l) {
    const auto& a = f[l];
    if (a.zahl < 12) continue;
    const int bw = a.x1 - a.x0, bh = a.y1 - a.y0;
    if (std::min(bw, bh) < 3) continue;
    const double score = a.summe / static_cast<double>(a.zahl);
    if (score < kasten_schwelle) continue;
    const double d = static_cast<double>(bw) * bh * aufweiten / (2.0 * (bw + bh));
    Kasten k;
    k.links = std::max(0, static_cast<int>(std::floor((a.x0 - d) / fx)));
    k.oben = std::max(0, static_cast<int>(std::floor((a.y0 - d) / fy)));
    k.rechts = std::min(breite, static_cast<int>(std::ceil((a.x1 + d) / fx)));
    k.unten = std::min(hoehe, static_cast<int>(std::ceil((a.y1 + d) / fy)));
    k.score = score;
    aus.push_back(k);
  }
  return aus;
}

}  // namespace quorvel::tonwerk::ocr
