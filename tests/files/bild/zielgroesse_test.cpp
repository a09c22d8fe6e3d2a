#include "files/konverter/bild/zielgroesse.h"

#include "files/konverter/bild/lesen.h"
#include "files/konverter/bild/schreiben.h"
#include "files/konverter/bild/umwandeln.h"
#include "files/konverter/erkennung.h"

#include <gtest/gtest.h>

#include <cstring>

#include "data_folders.h"
#include "test_files.h"

namespace quorvel::konverter::bild::detail {
namespace {

namespace fs = std::filesystem;
using ziele::Qualitaet;

Raster flaeche(int b, int h, Modus m = Modus::RGB) {
  Raster r(m, b, h);
  for (std::size_t i = 0; i < r.daten.size(); ++i) r.daten[i] = static_cast<std::uint8_t>(i * 7 % 251);
  return r;
}

// An encoder whose byte counts follow a script: `laenge(qual, breite)`.
// It notes every call, so the tests see the search's order of attempts.
struct Skript {
  explicit Skript(std::function<std::size_t(int qual, int breite)> l) : laenge(std::move(l)) {}
  std::function<std::size_t(int qual, int breite)> laenge;
  double jetzt = 0;
  double pro_kodierung = 0;  // seconds the fake clock moves per encoding
  struct Aufruf {
    int qual;
    int breite;
    bool schnell;
    bool mit_exif;
  };
  std::vector<Aufruf> aufrufe;
  std::vector<int> palette_breiten;

  Suchwerkzeug werkzeug() {
    return {[this](const Raster& im, std::string_view, std::optional<int> qual, Qualitaet, const std::string& exif,
                   const std::string&, bool schnell) {
              aufrufe.push_back({qual.value_or(0), im.breite, schnell, !exif.empty()});
              jetzt += pro_kodierung;
              return std::string(laenge(qual.value_or(0), im.breite), 'x');
            },
            [this] { return jetzt; },
            [this](const Raster& p, int, bool) {
              palette_breiten.push_back(p.breite);
              return std::string(laenge(-1, p.breite), 'p');
            }};
  }
  std::vector<int> qualitaeten() const {
    std::vector<int> q;
    for (const auto& a : aufrufe) q.push_back(a.qual);
    return q;
  }
};

ausfuehrung::Fortschritt still() { return {}; }

TEST(Zielgroesse, BisectionClimbsToNinetyEightAndNeverAbove) {
  Skript s{[](int, int) { return std::size_t{10}; }};
  const auto r = auf_zielgroesse(flaeche(100, 100), "jpg", Qualitaet::AUSGEWOGEN, 1000, "E", "", still(),
                                 fehler::Abbruch(), s.werkzeug());
  EXPECT_EQ(s.qualitaeten(), (std::vector<int>{40, 69, 84, 91, 95, 97, 98}));
  EXPECT_FALSE(r.wurde_verkleinert);
  EXPECT_FALSE(r.wurden_farben_reduziert);
  EXPECT_TRUE(s.aufrufe.back().mit_exif);
}

TEST(Zielgroesse, FittingOnlyAtTheLowestQualityKeepsThatEncoding) {
  Skript s{[](int q, int) { return std::size_t(q <= 40 ? 900 : 2000 + q); }};
  const auto r = auf_zielgroesse(flaeche(100, 100), "webp", Qualitaet::AUSGEWOGEN, 1000, "", "", still(),
                                 fehler::Abbruch(), s.werkzeug());
  EXPECT_EQ(s.qualitaeten(), (std::vector<int>{40, 69, 54, 47, 43, 41}));
  EXPECT_EQ(r.daten.size(), 900u);
  EXPECT_FALSE(r.wurden_farben_reduziert);
}

TEST(Zielgroesse, TheBudgetStopsTheBisectionButNeverAnEncoding) {
  Skript s{[](int, int) { return std::size_t{10}; }};
  s.pro_kodierung = 8.0;  // the first encoding alone uses up the seven seconds
  const auto r = auf_zielgroesse(flaeche(100, 100), "avif", Qualitaet::AUSGEWOGEN, 1000, "", "", still(),
                                 fehler::Abbruch(), s.werkzeug());
  EXPECT_EQ(s.qualitaeten(), (std::vector<int>{40}));
  EXPECT_EQ(r.daten.size(), 10u);
}

TEST(Zielgroesse, AnUnreachableTargetScalesAndReturnsTheLastTooLongEncoding) {
  Skript s{[](int, int b) { return std::size_t(100000 + b); }};
  const auto r = auf_zielgroesse(flaeche(400, 300), "jpg", Qualitaet::AUSGEWOGEN, 1000, "", "", still(),
                                 fehler::Abbruch(), s.werkzeug());
  EXPECT_TRUE(r.wurde_verkleinert);
  EXPECT_GT(r.daten.size(), 1000u);
  // Every attempt at the lowest quality; the shorter side falls below 32
  // before the sixth pass.
  for (const auto& a : s.aufrufe) EXPECT_EQ(a.qual, 40);
  EXPECT_LT(s.aufrufe.size(), 6u);
  EXPECT_GE(s.aufrufe.size(), 2u);
  EXPECT_LT(s.aufrufe.back().breite, 400);
}

TEST(Zielgroesse, LargePicturesAreEstimatedOnAMegapixelCopyFirst) {
  Skript s{[](int, int b) { return std::size_t(b >= 2000 ? 1 : 1); }};
  auf_zielgroesse(flaeche(2000, 1000), "jpg", Qualitaet::AUSGEWOGEN, 1000, "E", "", still(), fehler::Abbruch(),
                  s.werkzeug());
  ASSERT_GE(s.aufrufe.size(), 2u);
  EXPECT_EQ(s.aufrufe[0].breite, 1414);  // sqrt(0.5) of the width
  EXPECT_TRUE(s.aufrufe[0].schnell);
  EXPECT_FALSE(s.aufrufe[0].mit_exif);
  EXPECT_EQ(s.aufrufe[1].breite, 2000);
  Skript klein{[](int, int) { return std::size_t{1}; }};
  auf_zielgroesse(flaeche(1500, 1000), "jpg", Qualitaet::AUSGEWOGEN, 1000, "", "", still(), fehler::Abbruch(),
                  klein.werkzeug());
  EXPECT_EQ(klein.aufrufe[0].breite, 1500);
  EXPECT_EQ(klein.aufrufe[0].qual, 40);
}

TEST(Zielgroesse, ACancelEndsTheSearchAtItsNextCheck) {
  fehler::Abbruch abbruch;
  Skript s{[&](int, int) {
    abbruch.setzen();
    return std::size_t{10};
  }};
  EXPECT_THROW(auf_zielgroesse(flaeche(100, 100), "jpg", Qualitaet::AUSGEWOGEN, 1000, "", "", still(), abbruch,
                               s.werkzeug()),
               fehler::KonverterAbbruch);
  EXPECT_EQ(s.aufrufe.size(), 1u);
}

TEST(Zielgroesse, PngTriesTheUnchangedPictureThenTwoHundredFiftySixColours) {
  Skript s{[](int q, int) { return std::size_t(q == -1 ? 500 : 5000); }};
  const auto r = auf_zielgroesse(flaeche(100, 100), "png", Qualitaet::AUSGEWOGEN, 1000, "", "", still(),
                                 fehler::Abbruch(), s.werkzeug());
  EXPECT_TRUE(r.wurden_farben_reduziert);
  EXPECT_FALSE(r.wurde_verkleinert);
  EXPECT_EQ(s.aufrufe.size(), 1u);
  // From four megapixels on, a pass goes straight to the palette.
  Skript gross{[](int q, int b) { return std::size_t(q == -1 && b < 2000 ? 500 : 1u << 30); }};
  const auto g = auf_zielgroesse(flaeche(2000, 2000, Modus::L), "png", Qualitaet::AUSGEWOGEN, 1000, "", "", still(),
                                 fehler::Abbruch(), gross.werkzeug());
  EXPECT_TRUE(g.wurden_farben_reduziert);
  EXPECT_TRUE(g.wurde_verkleinert);
  for (const auto& a : gross.aufrufe) EXPECT_LT(a.breite, 2000);
}

TEST(Zielgroesse, FittingAndScalingKeepTheAspectAndNeverGoBelowOnePixel) {
  struct Fall {
    int b, h;
    std::optional<int> seite, breite;
    int eb, eh;
  };
  const std::vector<Fall> faelle = {
      {6000, 4000, 2560, std::nullopt, 2560, 1706},
      {1062, 500, std::nullopt, 1000, 999, 470},
      {300, 200, std::nullopt, std::nullopt, 300, 200},
      {300, 200, 400, 500, 300, 200},
      {5000, 3000, 2560, 1000, 1000, 600},
  };
  for (const auto& f : faelle) {
    const Raster r = verkleinern(Raster(Modus::L, f.b, f.h), f.seite, f.breite);
    EXPECT_EQ(r.breite, f.eb) << f.b << "x" << f.h;
    EXPECT_EQ(r.hoehe, f.eh) << f.b << "x" << f.h;
  }
  const Raster winzig = skaliert(Raster(Modus::RGB, 50, 3), 0.001);
  EXPECT_EQ(winzig.breite, 1);
  EXPECT_EQ(winzig.hoehe, 1);
  const Probe gross = probe(Raster(Modus::L, 6000, 4000));
  EXPECT_EQ(gross.bild.breite, 1224);
  EXPECT_EQ(gross.bild.hoehe, 816);
  EXPECT_NEAR(gross.faktor, 0.2041, 1e-4);
  const Raster k = flaeche(1000, 1000);
  const Probe klein = probe(k);
  EXPECT_EQ(klein.faktor, 1.0);
  EXPECT_EQ(klein.bild.daten, k.daten);
}

TEST(Zielgroesse, ResamplingKeepsAnEvenColourAndItsAlpha) {
  Raster r(Modus::RGBA, 64, 64);
  for (std::size_t i = 0; i < r.daten.size(); i += 4) r.daten[i] = 200, r.daten[i + 1] = 10, r.daten[i + 2] = 250, r.daten[i + 3] = 128;
  const Raster s = skaliert(r, 0.5);
  ASSERT_EQ(s.breite, 32);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(s.px(16, 16)[k], r.px(0, 0)[k], 1) << k;
}

// `n` colours scattered at random, so the plain encoding cannot pack them.
Raster wenige_farben(int n) {
  Raster r(Modus::RGB, 64, 64);
  std::uint32_t x = 7;
  for (int i = 0; i < 64 * 64; ++i) {
    x = x * 1103515245u + 12345u;
    const int c = i < n ? i : static_cast<int>((x >> 16) % static_cast<std::uint32_t>(n));
    r.daten[static_cast<std::size_t>(i) * 3] = static_cast<std::uint8_t>(c);
    r.daten[static_cast<std::size_t>(i) * 3 + 1] = static_cast<std::uint8_t>(c / 2);
    r.daten[static_cast<std::size_t>(i) * 3 + 2] = 7;
  }
  return r;
}

TEST(PngKleiner, OnlyAnExactAndShorterPaletteReplacesThePlainEncoding) {
  const Raster wenig = wenige_farben(256);
  const std::string plain = png_schreiben(wenig, 9, true);
  const std::string kleiner = png_kleiner(wenig, plain, Qualitaet::KLEINSTE);
  ASSERT_LT(kleiner.size(), plain.size());
  const Raster zurueck = png_lesen(kleiner);
  EXPECT_EQ(zurueck.modus, Modus::P);
  EXPECT_EQ(konvertiert(zurueck, Modus::RGB).daten, wenig.daten);
  struct Fall {
    const char* name;
    Raster bild;
    Qualitaet q;
  };
  const std::vector<Fall> unveraendert = {
      {"other level", wenig, Qualitaet::AUSGEWOGEN},
      {"grey", konvertiert(wenig, Modus::L), Qualitaet::KLEINSTE},
      {"257 colours", wenige_farben(257), Qualitaet::KLEINSTE},
  };
  for (const auto& f : unveraendert) {
    const std::string d = png_schreiben(f.bild, 9, true);
    EXPECT_EQ(png_kleiner(f.bild, d, f.q), d) << f.name;
  }
  // An already tiny encoding is not beaten.
  EXPECT_EQ(png_kleiner(wenig, "kurz", Qualitaet::KLEINSTE), "kurz");
}

class ZielgroesseUmwandeln : public quorvel::testing::DataFolderTest {};

TEST_F(ZielgroesseUmwandeln, HintsTellWhatTheSearchHadToDo) {
  const fs::path ordner = quorvel::testing::fresh_directory("ziel");
  Raster rauschen(Modus::RGB, 400, 300);
  std::uint32_t x = 12345;
  for (auto& b : rauschen.daten) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 24);
  const fs::path quelle = ordner / "rauschen.png";
  datei_schreiben(quelle, png_schreiben(rauschen, 1, false));
  const erkennung::Erkannt e = erkennung::erkenne(quelle);
  ziele::Faehigkeiten f;
  f.webp = true;
  ziele::Ziel ziel;
  ziel.id = "jpg";
  ziele::Optionen opt;
  opt.zielgroesse_mb = 0.0005;  // 500 bytes: out of reach for noise
  const auto hinweise = bild_umwandeln(e, ziel, opt, f, ordner / "a.jpg", {}, fehler::Abbruch());
  std::vector<std::string> texte;
  for (const auto& h : hinweise) texte.push_back(h.k() + "|" + h.text());
  EXPECT_EQ(texte, (std::vector<std::string>{
                       "konv.h.verkleinert|Das Bild wurde dafür etwas verkleinert.",
                       "konv.h.bildZuGross|Auch bei niedrigster Qualität bleibt das Bild größer als gewünscht."}));
  opt.zielgroesse_mb = 0.5;
  EXPECT_TRUE(bild_umwandeln(e, ziel, opt, f, ordner / "b.jpg", {}, fehler::Abbruch()).empty());
  EXPECT_LE(fs::file_size(ordner / "b.jpg"), 500000u);
  ziele::Ziel png_ziel;
  png_ziel.id = "png";
  opt.zielgroesse_mb = 0.2;
  const auto p = bild_umwandeln(e, png_ziel, opt, f, ordner / "c.png", {}, fehler::Abbruch());
  ASSERT_FALSE(p.empty());
  EXPECT_EQ(p.front().k(), "konv.h.farbenReduziert");
  EXPECT_EQ(p.front().text(), "Dafür wurden die Farben auf höchstens 256 verringert.");
}

}  // namespace
}  // namespace quorvel::konverter::bild::detail
