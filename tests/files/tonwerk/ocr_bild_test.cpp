#include "files/tonwerk/ocr_bild.h"

#include <gtest/gtest.h>

#include <fstream>

#include "data_folders.h"

namespace quorvel::tonwerk::ocr {
namespace {

namespace bild = konverter::bild;

TEST(OcrBild, DetectorInputSizes) {
  struct Fall {
    int b, h, nb, nh;
  };
  for (const Fall f : {Fall{300, 200, 960, 640}, Fall{3000, 2000, 1536, 1024}, Fall{1000, 700, 992, 704},
                       Fall{1040, 1000, 1024, 992}, Fall{1072, 1000, 1088, 992}, Fall{2000, 10, 1536, 32},
                       Fall{10, 10, 960, 960}}) {
    bild::Raster r(bild::Modus::RGB, f.b, f.h);
    std::fill(r.daten.begin(), r.daten.end(), 255);
    const auto d = vorbereiten_det(r);
    EXPECT_EQ(d.nb, f.nb) << f.b << "x" << f.h;
    EXPECT_EQ(d.nh, f.nh) << f.b << "x" << f.h;
    EXPECT_DOUBLE_EQ(d.fx, static_cast<double>(f.nb) / f.b);
    EXPECT_DOUBLE_EQ(d.fy, static_cast<double>(f.nh) / f.h);
    ASSERT_EQ(d.daten.size(), 3u * static_cast<std::size_t>(f.nb) * static_cast<std::size_t>(f.nh));
    // White, normalised per channel, channels first.
    const std::size_t ebene = static_cast<std::size_t>(f.nb) * static_cast<std::size_t>(f.nh);
    for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(d.daten[c * ebene + ebene / 2], (1.0F - MITTEL[c]) / STREU[c], 1e-5);
  }
}

TEST(OcrBild, TransparencyOnWhiteAndPlainConversion) {
  bild::Raster klar(bild::Modus::RGBA, 4, 3);  // all alpha 0
  const auto weiss = bild_laden(klar);
  EXPECT_EQ(weiss.modus, bild::Modus::RGB);
  EXPECT_TRUE(std::all_of(weiss.daten.begin(), weiss.daten.end(), [](std::uint8_t v) { return v == 255; }));
  bild::Raster halb(bild::Modus::LA, 1, 1);
  halb.daten = {0, 128};
  EXPECT_EQ(bild_laden(halb).daten[0], 127);
  bild::Raster p(bild::Modus::P, 2, 1);
  p.palette = {{{10, 20, 30, 0}}, {{10, 20, 30, 255}}};
  p.daten = {0, 1};
  EXPECT_EQ(bild_laden(p).daten, (std::vector<std::uint8_t>{255, 255, 255, 10, 20, 30}));
  bild::Raster ohne(bild::Modus::P, 1, 1);
  ohne.palette = {{{10, 20, 30, 255}}};
  ohne.daten = {0};
  EXPECT_EQ(bild_laden(ohne).daten, (std::vector<std::uint8_t>{10, 20, 30}));
  // An EXIF block that cannot be read leaves the picture as stored.
  bild::Raster kaputt(bild::Modus::L, 2, 1);
  kaputt.daten = {1, 2};
  kaputt.exif = "kein tiff";
  EXPECT_EQ(bild_laden(kaputt).daten, (std::vector<std::uint8_t>{1, 1, 1, 2, 2, 2}));
}

TEST(OcrBild, UndecodableFileRaises) {
  const auto d = testing::fresh_directory("ocr_bild");
  std::ofstream(d / "kaputt.png") << "\x89PNG\r\n\x1a\nnicht mehr";
  EXPECT_ANY_THROW(bild_laden(d / "kaputt.png"));
  EXPECT_ANY_THROW(bild_laden(d / "fehlt.png"));
}

Karte karte(int b, int h) { return Karte{b, h, std::vector<float>(static_cast<std::size_t>(b) * h, 0.0F)}; }
void fuellen(Karte& k, int x0, int x1, int y0, int y1, float v) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) k.werte[static_cast<std::size_t>(y) * k.breite + x] = v;
}

TEST(OcrBild, BoxExpandedAndClamped) {
  auto k = karte(960, 640);
  fuellen(k, 50, 150, 10, 30, 0.9F);
  const auto b = finde_kaesten(k, 1.0, 1.0, {960, 640});
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].links, 36);
  EXPECT_EQ(b[0].oben, 0);
  EXPECT_EQ(b[0].rechts, 164);
  EXPECT_EQ(b[0].unten, 44);
  EXPECT_NEAR(b[0].score, 0.9, 1e-6);
  // The same area on a page twice as large (factors 0.5).
  const auto g = finde_kaesten(k, 0.5, 0.5, {1920, 1280});
  ASSERT_EQ(g.size(), 1u);
  EXPECT_EQ(g[0].links, 73);
  EXPECT_EQ(g[0].rechts, 327);
}

TEST(OcrBild, AreasThatAreDropped) {
  struct Fall {
    int x1, y1;
    float wert;
    std::size_t kaesten;
  };
  // 4×3 = 12 pixels pass, 11 pixels (a row of 11 plus nothing) do not; a
  // 2-high area never does; 0.5 is below the score, 0.55 passes.
  for (const Fall f : {Fall{4, 3, 0.9F, 1}, Fall{11, 1, 0.9F, 0}, Fall{40, 2, 0.9F, 0}, Fall{10, 10, 0.5F, 0},
                       Fall{10, 10, 0.55F, 1}, Fall{10, 10, 0.3F, 0}}) {
    auto k = karte(64, 64);
    fuellen(k, 20, 20 + f.x1, 20, 20 + f.y1, f.wert);
    EXPECT_EQ(finde_kaesten(k, 1.0, 1.0, {64, 64}).size(), f.kaesten) << f.x1 << "x" << f.y1 << " " << f.wert;
  }
  auto elf = karte(64, 64);
  fuellen(elf, 20, 23, 20, 23, 0.9F);  // 9
  fuellen(elf, 20, 22, 23, 24, 0.9F);  // 11 in all, box 3×4
  EXPECT_TRUE(finde_kaesten(elf, 1.0, 1.0, {64, 64}).empty());
  fuellen(elf, 22, 23, 23, 24, 0.9F);  // 12
  EXPECT_EQ(finde_kaesten(elf, 1.0, 1.0, {64, 64}).size(), 1u);
}

std::vector<float> maske(int b, int h, std::initializer_list<std::pair<int, int>> punkte) {
  std::vector<float> m(static_cast<std::size_t>(b) * h, 0.0F);
  for (const auto& [x, y] : punkte) m[static_cast<std::size_t>(y) * b + x] = 1.0F;
  return m;
}

TEST(OcrBild, LabelsFollowTheSurvivingRoots) {
  std::vector<float> m(3 * 21, 0.0F);
  auto setze = [&](int x, int y) { m[static_cast<std::size_t>(y) * 21 + x] = 1.0F; };
  setze(10, 0), setze(20, 0);
  setze(0, 1), setze(10, 1), setze(20, 1);
  for (int x = 0; x <= 10; ++x) setze(x, 2);
  setze(20, 2);
  const auto [l, n] = beschrifte(m, 21, 3);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(l[20], 1);        // column 20
  EXPECT_EQ(l[10], 2);        // the area of columns 0 to 10
  EXPECT_EQ(l[2 * 21 + 0], 2);
  EXPECT_EQ(l[0], 0);
  // Corners do not connect; nothing and everything.
  EXPECT_EQ(beschrifte(maske(2, 2, {{0, 0}, {1, 1}}), 2, 2).second, 2);
  const auto leer = beschrifte(std::vector<float>(12, 0.0F), 4, 3);
  EXPECT_EQ(leer.second, 0);
  EXPECT_EQ(leer.first, std::vector<std::int32_t>(12, 0));
  const auto voll = beschrifte(std::vector<float>(12, 1.0F), 4, 3);
  EXPECT_EQ(voll.second, 1);
  EXPECT_EQ(voll.first, std::vector<std::int32_t>(12, 1));
  // A U shape joins into one area from two roots.
  EXPECT_EQ(beschrifte(maske(3, 2, {{0, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}), 3, 2).second, 1);
}

TEST(OcrBild, BoxesInLabelOrder) {
  auto k = karte(200, 60);
  fuellen(k, 10, 40, 30, 50, 0.9F);    // opens first
  fuellen(k, 100, 150, 5, 20, 0.8F);   // higher up: opens before it in row order
  const auto b = finde_kaesten(k, 1.0, 1.0, {200, 60});
  ASSERT_EQ(b.size(), 2u);
  EXPECT_LT(b[0].oben, b[1].oben);
}

}  // namespace
}  // namespace quorvel::tonwerk::ocr
