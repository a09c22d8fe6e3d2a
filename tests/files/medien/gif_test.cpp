#include "files/konverter/medien/gif.h"

#include "files/konverter/medien/gif_palette.h"
#include "files/konverter/medien/medien.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "data_folders.h"
#include "proben.h"
#include "test_files.h"

namespace quorvel::konverter::medien {
namespace {

namespace fs = std::filesystem;
namespace proben = testing::medien_proben;
using ziele::Qualitaet;

TEST(GifMasse, LevelWidthLimitRotationAndTheSmallest) {
  const auto e = [](std::optional<int> b, std::optional<int> h) {
    erkennung::Erkannt x;
    x.breite = b;
    x.hoehe = h;
    return x;
  };
  struct Fall {
    erkennung::Erkannt e;
    Qualitaet q;
    std::optional<int> max;
    int b, h;
    double fps;
  };
  const Fall faelle[] = {
      {e(1920, 1080), Qualitaet::BESTE, {}, 560, 314, 12.0},   {e(1920, 1080), Qualitaet::AUSGEWOGEN, {}, 420, 236, 10.0},
      {e(1920, 1080), Qualitaet::KLEINSTE, {}, 320, 180, 8.0}, {e(1920, 1080), Qualitaet::BESTE, 300, 300, 168, 12.0},
      {e(1080, 1920), Qualitaet::BESTE, {}, 560, 994, 12.0},   {e(1, 1), Qualitaet::BESTE, {}, 2, 2, 12.0},
      {e({}, {}), Qualitaet::BESTE, {}, 560, 314, 12.0},       {e(1920, 1080), Qualitaet::BESTE, 0, 560, 314, 12.0},
  };
  for (const auto& f : faelle) {
    const auto m = gif::masse(f.e, f.q, f.max);
    EXPECT_EQ(m.breite, f.b) << f.b << "x" << f.h;
    EXPECT_EQ(m.hoehe, f.h) << f.b << "x" << f.h;
    EXPECT_EQ(m.fps, f.fps);
  }
}

// The times (from the first frame) the grid keeps of a source at `quelle_fps`.
std::vector<double> behalten(double quelle_fps, double gif_fps, double bis, int rahmen) {
  gif::Raster r(gif_fps, bis);
  std::vector<double> aus;
  for (int i = 0; i < rahmen; ++i) {
    const auto u = r.urteil(100.0 + i / quelle_fps);
    if (u == gif::Raster::Urteil::ENDE) break;
    if (u == gif::Raster::Urteil::NEHMEN) aus.push_back(std::round(r.zeit() * 1000) / 1000);
  }
  return aus;
}

TEST(GifRaster, KeepsFramesOnItsOwnGrid) {
  EXPECT_EQ(behalten(25, 10, 30, 16), (std::vector<double>{0, 0.12, 0.2, 0.32, 0.4, 0.52, 0.6}));
  EXPECT_EQ(behalten(30, 10, 30, 12), (std::vector<double>{0, 0.1, 0.2, 0.3}));  // 0.3 only by the tolerance
  EXPECT_EQ(behalten(5, 12, 30, 6).size(), 6u);                                  // a slower source: every frame
  EXPECT_EQ(behalten(30, 12, 30, 45 * 30).size(), 361u);                         // 45 s cut at 30
  gif::Raster ohne(10, 30);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ohne.urteil(std::nullopt), gif::Raster::Urteil::NEHMEN);
  EXPECT_DOUBLE_EQ(ohne.zeit(), 0.2);  // no time stamp: the count of kept frames over the rate
  EXPECT_DOUBLE_EQ(ohne.abgedeckt(), 0.3);
}

TEST(GifMuster, AtMostSixteenFramesEvenlySpread) {
  const auto reihe = [](std::size_t von, std::size_t schritt, std::size_t n) {
    std::vector<std::size_t> v;
    for (std::size_t i = 0; i < n; ++i) v.push_back(von + i * schritt);
    return v;
  };
  EXPECT_EQ(gif::muster(1), reihe(0, 1, 1));
  EXPECT_EQ(gif::muster(17), reihe(0, 1, 16));
  EXPECT_EQ(gif::muster(31), reihe(0, 1, 16));
  EXPECT_EQ(gif::muster(32), reihe(0, 2, 16));
  EXPECT_EQ(gif::muster(40), reihe(0, 2, 16));
  EXPECT_EQ(gif::muster(100), reihe(0, 6, 16));
  EXPECT_EQ(gif::muster(361), reihe(0, 22, 16));
}

TEST(GifPalette, FewColoursStayExactAndOnlyDitheringMixes) {
  std::vector<std::uint8_t> rgb;
  for (int i = 0; i < 300; ++i) {
    const std::uint8_t f[3][3] = {{250, 10, 10}, {10, 250, 10}, {10, 10, 250}};
    rgb.insert(rgb.end(), f[i % 3], f[i % 3] + 3);
  }
  auto p = gif::median_cut(rgb.data(), rgb.size() / 3);
  std::sort(p.begin(), p.end());
  EXPECT_EQ(p, (gif::Palette{{10, 10, 250}, {10, 250, 10}, {250, 10, 10}}));

  const std::vector<std::uint8_t> grau(3 * 64 * 64, 100);
  gif::Abbilder sw({{0, 0, 0}, {255, 255, 255}});
  const auto nah = sw.abbilden(grau.data(), 64, 64, 64 * 3, false);
  EXPECT_EQ(std::count(nah.begin(), nah.end(), 1), 0);
  const auto fs_ = sw.abbilden(grau.data(), 64, 64, 64 * 3, true);
  EXPECT_NEAR(static_cast<double>(std::count(fs_.begin(), fs_.end(), 1)) / fs_.size(), 100.0 / 255, 0.03);
}

struct Gelesen {
  int breite = 0, hoehe = 0, bilder = 0, verzoegerung = -1, entsorgung = -1;
  bool schleife = false;
  int farben = 0;
};
Gelesen lesen(const fs::path& p) {
  Gelesen g;
  int fehler = 0;
  GifFileType* gif = DGifOpenFileName(p.c_str(), &fehler);
  if (!gif || DGifSlurp(gif) != GIF_OK) return g;
  g.breite = gif->SWidth;
  g.hoehe = gif->SHeight;
  g.bilder = gif->ImageCount;
  g.farben = gif->SColorMap ? gif->SColorMap->ColorCount : 0;
  GraphicsControlBlock gcb;
  if (gif->ImageCount > 0 && DGifSavedExtensionToGCB(gif, 0, &gcb) == GIF_OK)
    g.verzoegerung = gcb.DelayTime, g.entsorgung = gcb.DisposalMode;
  for (int i = 0; i < gif->ImageCount; ++i)
    for (int j = 0; j < gif->SavedImages[i].ExtensionBlockCount; ++j)
      if (gif->SavedImages[i].ExtensionBlocks[j].Function == APPLICATION_EXT_FUNC_CODE) g.schleife = true;
  DGifCloseFile(gif, &fehler);
  return g;
}

class Gif : public ::testing::Test {
 protected:
  fs::path d = testing::fresh_directory("gif");
  fehler::Abbruch abbruch;
  proben::Werte werte;
  static ziele::Ziel ziel() {
    ziele::Ziel z;
    z.id = "gif";
    return z;
  }
};

TEST_F(Gif, AVideoBecomesALoopingGifWithOnePalette) {
  const auto quelle = proben::machen(d, "film.mkv", {"-f", "lavfi", "-i", "testsrc=s=320x240:r=30:d=2", "-c:v", "mpeg4", "-q:v", "2"});
  const auto h = gif_umwandeln(erkennung::erkenne(quelle), ziel(), {}, {}, d / "teil", werte.fortschritt(), abbruch);
  EXPECT_TRUE(h.empty());
  const auto g = lesen(d / "teil");
  EXPECT_EQ(g.breite, 320);
  EXPECT_EQ(g.hoehe, 240);
  EXPECT_EQ(g.bilder, 20);
  EXPECT_EQ(g.verzoegerung, 10);
  EXPECT_EQ(g.entsorgung, DISPOSE_DO_NOT);
  EXPECT_TRUE(g.schleife);
  EXPECT_EQ(g.farben, 256);
  ASSERT_FALSE(werte.v.empty());
  EXPECT_NEAR(werte.v.back(), 0.95, 1e-9);
  EXPECT_TRUE(std::is_sorted(werte.v.begin(), werte.v.end()));
}

TEST_F(Gif, RotatedPhoneVideoIsUprightAndAShortSourceSaysSo) {
  const auto flach = proben::machen(d, "flach.mp4", {"-f", "lavfi", "-i", "testsrc=s=64x48:r=10:d=1", "-c:v", "mpeg4"});
  testing::korpus::mit_drehung(flach, d / "hoch.mp4", 90);
  auto e = erkennung::erkenne(d / "hoch.mp4");
  e.dauer = 5.0;  // the header promised more than the file holds
  const auto h = gif_umwandeln(e, ziel(), {}, {}, d / "teil", werte.fortschritt(), abbruch);
  const auto g = lesen(d / "teil");
  EXPECT_EQ(g.breite, 48);
  EXPECT_EQ(g.hoehe, 64);
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0].k(), "konv.h.kuerzer");
  // A piece never hints.
  EXPECT_TRUE(gif_umwandeln(e, ziel(), {}, {}, d / "stueck", werte.fortschritt(), abbruch, 0.5, 0.4).empty());
  EXPECT_EQ(lesen(d / "stueck").bilder, 5);
}

TEST_F(Gif, LongSourceIsCutAtThirtySecondsWithOneHint) {
  const auto quelle = proben::machen(d, "lang.mkv", {"-f", "lavfi", "-i", "color=c=red:s=32x24:r=5:d=32", "-c:v", "mpeg4"});
  ziele::Optionen o;
  o.qualitaet = Qualitaet::KLEINSTE;
  const auto h = gif_umwandeln(erkennung::erkenne(quelle), ziel(), o, {}, d / "teil", werte.fortschritt(), abbruch);
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0].k(), "konv.h.gifGekuerzt");
  // Every frame of 5 a second up to 30.0 s, and no shortness hint for a
  // source merely slower than the GIF.
  EXPECT_EQ(lesen(d / "teil").bilder, 151);
}

TEST_F(Gif, NoPictureOrACancelLeavesThePartFileUnwritten) {
  try {
    gif_umwandeln(erkennung::erkenne(testing::korpus::ordner() / "lied.mp3"), ziel(), {}, {}, d / "a", werte.fortschritt(),
                  abbruch);
    FAIL();
  } catch (const fehler::KonverterFehler& f) {
    EXPECT_EQ(f.code, "K-KEIN-BILD");
  }
  const auto quelle = proben::machen(d, "film.mkv", {"-f", "lavfi", "-i", "testsrc=s=64x48:r=10:d=2", "-c:v", "mpeg4"});
  for (const double ab : {0.3, 0.85}) {  // while reading, while mapping
    fehler::Abbruch weg;
    ausfuehrung::Fortschritt f{[&](double w) {
      if (w >= ab) weg.setzen();
    }, {}};
    EXPECT_THROW(gif_umwandeln(erkennung::erkenne(quelle), ziel(), {}, {}, d / "b", f, weg), fehler::KonverterAbbruch);
    EXPECT_FALSE(fs::exists(d / "b")) << ab;
  }
  EXPECT_FALSE(fs::exists(d / "a"));
}

}  // namespace
}  // namespace quorvel::konverter::medien
