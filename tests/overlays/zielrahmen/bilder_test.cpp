#include "overlays/zielrahmen/bilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "overlays/zielrahmen/konstanten.h"
#include "platform/backend.h"
#include "platform/sim/desktop.h"

namespace quorvel::zielrahmen::intern {
namespace {

using platform::sim::Desktop;

const Rgb BLAU{0.1, 0.3, 1.0};

class ZielrahmenBilder : public ::testing::Test {
 protected:
  Hwnd fenster() {
    static const std::u16string klasse = u"ZielrahmenBilderTest";
    desk->gui()->register_class(klasse, 1, 0);
    return desk->gui()->create_window_ex(EX_STIL, klasse, u"", 0, 0, 0, 1, 1, 0, 1).value;
  }
  // The colour each ring pixel should get, straight from the ring pieces.
  static std::vector<Bgra> erwartet(int w, int h, const Rechteck& k, int r, bool innen, double atem,
                                    const Rgb& farbe) {
    const Ring ring = ring_fuer(glow_abstand(w, h, k, r), w, innen, w);
    return ring_farben(glow_werte(ring.d, stufe(atem) / 32.0), farbe);
  }

  std::shared_ptr<Desktop> desk = std::make_shared<Desktop>();
  platform::SimulatedDesktopScope scope{desk};
};

TEST_F(ZielrahmenBilder, GlowPictureWritesOnlyTheRingAndReachesTheWindow) {
  GlowBild bild;
  EXPECT_EQ(bild.w + bild.h, 0);
  EXPECT_EQ(bild.bitmap(), 0u);
  EXPECT_EQ(bild.loch, (Loch{0, 0, 1, 1, 1}));
  const Rechteck kante{36, 36, 200, 120};
  bild.neu(272, 192, kante, 8);
  EXPECT_EQ(bild.loch, (Loch{56, 56, 216, 136, 1}));
  bild.malen(0.5, BLAU);
  const Hwnd w = fenster();
  ASSERT_TRUE(bild.zeigen(user32(), w, 100, 50, 255));
  const auto bildschirm = desk->gui()->picture_of(w);
  ASSERT_EQ(bildschirm.width, 272);
  ASSERT_EQ(bildschirm.height, 192);
  const Ring ring = ring_fuer(glow_abstand(272, 192, kante, 8), 272, false, 272);
  const auto farben = erwartet(272, 192, kante, 8, false, 0.5, BLAU);
  std::vector<std::uint32_t> soll(272 * 192, 0);
  for (std::size_t k = 0; k < ring.idx.size(); ++k) {
    const Bgra& p = farben[k];
    soll[ring.idx[k]] = p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
  }
  EXPECT_EQ(bildschirm.pixels, soll);
  EXPECT_EQ(desk->gui()->get_window_rect(w).value.left, 100);
}

TEST_F(ZielrahmenBilder, OverallOpacityIsTruncatedAndClamped) {
  GlowBild bild;
  bild.neu(120, 120, {36, 36, 48, 48}, 8);
  bild.malen(1.0, BLAU);
  const Hwnd w = fenster();
  struct Fall {
    double alpha;
    int konstant;
  };
  bild.zeigen(user32(), w, 0, 0, 255);
  const auto voll = desk->gui()->picture_of(w).pixels;
  const auto hellster = *std::max_element(voll.begin(), voll.end());
  for (const Fall f : {Fall{300, 255}, Fall{-5, 0}, Fall{127.9, 127}}) {
    ASSERT_TRUE(bild.zeigen(user32(), w, 0, 0, f.alpha));
    const auto pix = desk->gui()->picture_of(w).pixels;
    const auto at = std::find(voll.begin(), voll.end(), hellster) - voll.begin();
    EXPECT_EQ(pix[at] >> 24, (hellster >> 24) * f.konstant / 255) << f.alpha;
  }
}

TEST_F(ZielrahmenBilder, RingCacheHoldsSixtySixRingsUntilTheNextGeometry) {
  GlowBild bild;
  const Rechteck kante{36, 36, 48, 48};
  bild.neu(120, 120, kante, 8);
  for (int i = 0; i < 66; ++i) bild.malen((i % 33) / 32.0, i < 33 ? BLAU : Rgb{1, 0, 0});
  EXPECT_EQ(bild.gespeicherte_ringe(), 66u);
  // One more key is drawn right, but not kept.
  const Rgb gruen{0, 1, 0};
  bild.malen(0.25, gruen);
  EXPECT_EQ(bild.gespeicherte_ringe(), 66u);
  const auto farben = erwartet(120, 120, kante, 8, false, 0.25, gruen);
  const Hwnd w = fenster();
  bild.zeigen(user32(), w, 0, 0, 255);
  const Ring ring = ring_fuer(glow_abstand(120, 120, kante, 8), 120, false, 120);
  EXPECT_EQ(desk->gui()->picture_of(w).pixels[ring.idx[0]] >> 24, farben[0][3]);
  // Colours equal to three decimals share one entry.
  bild.neu(120, 120, kante, 8);
  EXPECT_EQ(bild.gespeicherte_ringe(), 0u);
  bild.malen(0.5, BLAU);
  bild.malen(0.5, Rgb{0.1001, 0.3, 1.0});
  EXPECT_EQ(bild.gespeicherte_ringe(), 1u);
}

TEST_F(ZielrahmenBilder, FailedSectionKeepsThePictureAndReleaseLeavesNothing) {
  const auto vorher = desk->gui()->gdi_objects();
  {
    GlowBild bild;
    bild.neu(120, 120, {36, 36, 48, 48}, 8);
    const Handle bmp = bild.bitmap();
    desk->gui()->fail_dib_at(1);
    try {
      bild.neu(200, 200, {36, 36, 128, 128}, 8, true);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "CreateDIBSection fehlgeschlagen");
    }
    EXPECT_EQ(bild.bitmap(), bmp);
    EXPECT_EQ(bild.w, 120);
    EXPECT_EQ(bild.loch, (Loch{56, 56, 64, 64, 1}));
    bild.frei();
    EXPECT_EQ(bild.bitmap(), 0u);
    EXPECT_EQ(desk->gui()->gdi_objects(), vorher);
    bild.frei();
  }
  { RandBild ohne_frei; ohne_frei.neu(10, 10, {0, 0, 10, 10}, 8); }
  EXPECT_EQ(desk->gui()->gdi_objects(), vorher);
}

TEST_F(ZielrahmenBilder, PiecePictureEqualsTheGlowPictureInARasterBufferThatOnlyGrows) {
  RandBild rand;
  struct Fall {
    int w, h, pw, ph;
    bool neuer_puffer;
  };
  const Fall faelle[] = {{1, 1, 128, 128, true},
                         {129, 128, 256, 128, true},
                         {300, 200, 384, 256, true},
                         {100, 100, 384, 256, false},
                         {500, 100, 512, 256, true}};
  for (const Fall& f : faelle) {
    const Handle vorher = rand.bitmap();
    const Rechteck kante{36, 36, f.w - 40, f.h - 40};
    rand.neu(f.w, f.h, kante, 8);
    EXPECT_EQ(rand.puffer_breite(), f.pw);
    EXPECT_EQ(rand.puffer_hoehe(), f.ph);
    EXPECT_EQ(rand.bitmap() != vorher, f.neuer_puffer) << f.w;
    rand.malen(0.75, BLAU);
    GlowBild glow;
    glow.neu(f.w, f.h, kante, 8);
    glow.malen(0.75, BLAU);
    const Ansicht a = rand.sichtbare_pixel();
    const Hwnd w = fenster();
    glow.zeigen(user32(), w, 0, 0, 255);
    const auto soll = desk->gui()->picture_of(w).pixels;
    ASSERT_EQ(a.w * a.h, static_cast<int>(soll.size()));
    // The reused buffer was cleared: nothing of the larger picture remains.
    int abweichend = 0;
    for (int y = 0; y < a.h; ++y)
      for (int x = 0; x < a.w; ++x) {
        const Bgra p = a.at(x, y);
        const std::uint32_t wort = p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
        abweichend += wort != soll[static_cast<std::size_t>(y) * a.w + x];
      }
    EXPECT_EQ(abweichend, 0) << f.w << "x" << f.h;
    const Hwnd gezeigt = fenster();
    rand.zeigen(user32(), gezeigt, 0, 0, 255);
    EXPECT_EQ(desk->gui()->picture_of(gezeigt).width, f.w);
  }
}

TEST_F(ZielrahmenBilder, RepeatedStepAndColourWriteNothing) {
  RandBild rand;
  GeradeBild gerade;
  rand.neu(120, 120, {36, 36, 48, 48}, 8);
  gerade.neu(200, 56, {-10, 36, 300, 100}, 8, false, OBEN);
  // Mark a pixel the ring covers: a second identical drawing leaves it, a
  // colour that differs by less than a thousandth paints it anew.
  const auto pruefen = [](GlowBild& bild, const Ansicht& a, int x, int y) {
    bild.malen(0.5, BLAU);
    auto* alpha = const_cast<std::uint8_t*>(a.daten) + 4 * (static_cast<std::size_t>(y) * a.zeile + x) + 3;
    ASSERT_NE(*alpha, 0);
    *alpha = 0xAB;
    bild.malen(0.5, BLAU);
    EXPECT_EQ(*alpha, 0xAB);
    bild.malen(0.5, Rgb{0.1000001, 0.3, 1.0});
    EXPECT_NE(*alpha, 0xAB);
  };
  pruefen(rand, rand.sichtbare_pixel(), 20, 36);
  pruefen(gerade, gerade.sichtbare_pixel(), 5, 30);
}

TEST_F(ZielrahmenBilder, StraightEdgeCopiesOneProfileAlongTheStrip) {
  GeradeBild oben, links;
  const Rechteck kante{-40, 36, 400, 300};
  oben.neu(200, 56, kante, 8, false, OBEN);
  links.neu(56, 180, {36, -40, 300, 400}, 8, false, LINKS);
  EXPECT_EQ(oben.loch, (Loch{-20, 56, 340, 316, 1}));
  oben.malen(0.5, BLAU);
  links.malen(0.5, BLAU);
  const auto profil = gerade_profil(OBEN, 56, kante, false);
  const auto zeile = gerade_zeile(profil, glow_werte(profil, 0.5), BLAU);
  const Ansicht a = oben.sichtbare_pixel();
  const Ansicht b = links.sichtbare_pixel();
  for (int i = 0; i < 56; ++i) {
    EXPECT_EQ(a.at(0, i), zeile[i]);
    EXPECT_EQ(a.at(199, i), zeile[i]);
    EXPECT_EQ(b.at(i, 0), zeile[i]);  // the same distances across the left edge
    EXPECT_EQ(b.at(i, 179), zeile[i]);
  }
  EXPECT_EQ(a.at(0, 55), (Bgra{0, 0, 0, 0}));  // 20 px inside: out of reach
  EXPECT_EQ(oben.puffer_breite(), 256);
  oben.neu(260, 56, kante, 8, false, OBEN);  // longer strip, same profile
  EXPECT_EQ(oben.puffer_breite(), 384);
  oben.malen(0.5, BLAU);
  EXPECT_EQ(oben.sichtbare_pixel().at(259, 0), zeile[0]);
}

}  // namespace
}  // namespace quorvel::zielrahmen::intern
