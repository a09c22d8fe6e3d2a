#include "sessions/screen/bild_aufnahme/zeiger_malen.h"

#include <gtest/gtest.h>

#include <array>

namespace quorvel::bild_aufnahme {
namespace {

using bild_aufnahme_daza::ZeigerFormDaten;

// A picture of one BGRA colour.
struct Bild {
  Bild(int b, int h, std::array<std::uint8_t, 4> farbe) : breite(b), hoehe(h), px(static_cast<std::size_t>(b) * h * 4) {
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = farbe[i % 4];
  }
  Flaeche flaeche() { return {px.data(), breite, hoehe, breite * 4}; }
  std::array<std::uint8_t, 4> at(int x, int y) const {
    const std::uint8_t* p = px.data() + (static_cast<std::size_t>(y) * breite + x) * 4;
    return {p[0], p[1], p[2], p[3]};
  }
  int breite, hoehe;
  std::vector<std::uint8_t> px;
};

ZeigerFormDaten farbform(int typ, int b, int h, std::array<std::uint8_t, 4> pixel) {
  ZeigerFormDaten f{typ, b, h, b * 4, {}};
  for (int i = 0; i < b * h; ++i) f.roh.insert(f.roh.end(), pixel.begin(), pixel.end());
  return f;
}

TEST(ZeigerMalen, ColourAndMaskedShapesBlendAsStored) {
  struct Fall {
    const char* was;
    int typ;
    std::array<std::uint8_t, 4> form, unten, erwartet;
  };
  const Fall faelle[] = {
      {"alpha 0 leaves the screen", bild_aufnahme_daza::ZEIGER_FARBE, {9, 9, 9, 0}, {10, 20, 30, 7}, {10, 20, 30, 7}},
      {"alpha 255 is the colour", bild_aufnahme_daza::ZEIGER_FARBE, {1, 2, 3, 255}, {10, 20, 30, 7}, {1, 2, 3, 7}},
      {"alpha 128 over black", bild_aufnahme_daza::ZEIGER_FARBE, {255, 255, 255, 128}, {0, 0, 0, 255}, {128, 128, 128, 255}},
      {"mask 0 replaces", bild_aufnahme_daza::ZEIGER_MASKE, {5, 6, 7, 0}, {10, 20, 30, 0}, {5, 6, 7, 0}},
      {"mask 255 flips", bild_aufnahme_daza::ZEIGER_MASKE, {255, 0, 0, 255}, {10, 20, 30, 0}, {245, 20, 30, 0}},
  };
  for (const auto& f : faelle) {
    const auto z = zeiger_bild(farbform(f.typ, 2, 2, f.form));
    ASSERT_TRUE(z) << f.was;
    Bild bild(4, 4, f.unten);
    auto fl = bild.flaeche();
    EXPECT_TRUE(zeichne_zeiger(fl, *z, 1, 1)) << f.was;
    EXPECT_EQ(bild.at(1, 1), f.erwartet) << f.was;
    EXPECT_EQ(bild.at(0, 0), f.unten) << f.was;
  }
  EXPECT_FALSE(zeiger_bild(farbform(bild_aufnahme_daza::ZEIGER_MASKE, 2, 2, {5, 6, 7, 0}))->xr.has_value());
}

TEST(ZeigerMalen, EdgesClipAndAPointerOutsideChangesNothing) {
  ZeigerFormDaten f = farbform(bild_aufnahme_daza::ZEIGER_FARBE, 8, 2, {0, 0, 0, 255});
  for (int x = 0; x < 8; ++x) f.roh[static_cast<std::size_t>(x) * 4] = static_cast<std::uint8_t>(x * 10);  // blue = column
  const auto z = zeiger_bild(f);
  Bild bild(4, 4, {200, 200, 200, 255});
  auto fl = bild.flaeche();
  EXPECT_TRUE(zeichne_zeiger(fl, *z, -5, 0));
  EXPECT_EQ(bild.at(0, 0)[0], 50);  // column 5 of the shape
  EXPECT_EQ(bild.at(2, 0)[0], 70);
  EXPECT_EQ(bild.at(3, 0)[0], 200);
  const Bild vorher = bild;
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{-8, 0}, {0, -2}, {4, 0}, {0, 4}}) {
    EXPECT_FALSE(zeichne_zeiger(fl, *z, x, y)) << x << "," << y;
  }
  EXPECT_EQ(bild.px, vorher.px);
}

TEST(ZeigerMalen, MonochromeMasksPaintBlackWhiteClearAndInverted) {
  // 4 wide, 1 byte a row holding 8 bits; hoehe 2 is one visible row.
  // AND 0011 xxxx, XOR 0101 xxxx: black, white, unchanged, inverted.
  ZeigerFormDaten f{bild_aufnahme_daza::ZEIGER_EINFARBIG, 4, 2, 1, {0b00111111, 0b01011111}};
  const auto z = zeiger_bild(f);
  ASSERT_TRUE(z);
  EXPECT_EQ(z->hoehe, 1);
  ASSERT_TRUE(z->xr.has_value());
  Bild bild(4, 1, {10, 20, 30, 255});
  auto fl = bild.flaeche();
  zeichne_zeiger(fl, *z, 0, 0);
  EXPECT_EQ(bild.at(0, 0), (std::array<std::uint8_t, 4>{0, 0, 0, 255}));
  EXPECT_EQ(bild.at(1, 0), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
  EXPECT_EQ(bild.at(2, 0), (std::array<std::uint8_t, 4>{10, 20, 30, 255}));
  EXPECT_EQ(bild.at(3, 0), (std::array<std::uint8_t, 4>{245, 235, 225, 255}));
  ZeigerFormDaten ohne{bild_aufnahme_daza::ZEIGER_EINFARBIG, 4, 64, 1, std::vector<std::uint8_t>(64, 0)};
  const auto z2 = zeiger_bild(ohne);
  EXPECT_EQ(z2->hoehe, 32);
  EXPECT_FALSE(z2->xr.has_value());
}

TEST(ZeigerMalen, UnreadableOrForeignShapesGiveNoPointer) {
  EXPECT_EQ(zeiger_bild(farbform(8, 2, 2, {1, 1, 1, 1})), nullptr);
  ZeigerFormDaten kurz = farbform(bild_aufnahme_daza::ZEIGER_FARBE, 4, 4, {1, 1, 1, 1});
  kurz.roh.resize(10);
  EXPECT_EQ(zeiger_bild(kurz), nullptr);
  ZeigerFormDaten kurz_einfarbig{bild_aufnahme_daza::ZEIGER_EINFARBIG, 32, 64, 4, std::vector<std::uint8_t>(8, 0)};
  EXPECT_EQ(zeiger_bild(kurz_einfarbig), nullptr);
}

}  // namespace
}  // namespace quorvel::bild_aufnahme
