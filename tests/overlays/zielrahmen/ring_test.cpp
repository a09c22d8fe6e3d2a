#include "overlays/zielrahmen/ring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace quorvel::zielrahmen {
namespace {

TEST(ZielrahmenRing, SmallTargetsKeepOneFullPiece) {
  // Radius 8 reaches 46 px into each corner: 93 px wide leaves no middle.
  EXPECT_EQ(glow_randflaechen(165, 272, {36, 36, 93, 200}, 8), (std::vector<Rechteck>{{0, 0, 165, 272}}));
  EXPECT_EQ(glow_randflaechen(272, 165, {36, 36, 200, 93}, 8), (std::vector<Rechteck>{{0, 0, 272, 165}}));
}

TEST(ZielrahmenRing, LargerTargetsAreCutIntoCornersAndEdgesAroundAnEmptyMiddle) {
  EXPECT_EQ(glow_randflaechen(166, 272, {36, 36, 94, 200}, 8),
            (std::vector<Rechteck>{{0, 0, 82, 82},
                                   {84, 0, 82, 82},
                                   {0, 190, 82, 82},
                                   {84, 190, 82, 82},
                                   {82, 0, 2, 82},
                                   {82, 190, 2, 82},
                                   {0, 82, 82, 108},
                                   {84, 82, 82, 108}}));
  // An overlay clipped at the work area: the right pieces stay, 0 px wide.
  const std::vector<Rechteck> geklippt = glow_randflaechen(600, 672, {36, 36, 800, 600}, 8);
  ASSERT_EQ(geklippt.size(), 8u);
  EXPECT_EQ(geklippt[1], (Rechteck{600, 0, 0, 82}));
  EXPECT_EQ(geklippt[3].w, 0);
  EXPECT_EQ(geklippt[7], (Rechteck{600, 82, 0, 508}));
  EXPECT_EQ(geklippt[4], (Rechteck{82, 0, 518, 82}));
}

TEST(ZielrahmenRing, TheRingLiesStrictlyBetweenTheInnerAndOuterReach) {
  // Two rows of three: the bounds themselves are outside the ring.
  const std::vector<float> d{-20.0f, -19.99f, 0.0f, 35.99f, 36.0f, 50.0f};
  const Ring aussen = ring_fuer(d, 3, false, 3);
  EXPECT_EQ(aussen.d, (std::vector<float>{-19.99f, 0.0f, 35.99f}));
  EXPECT_EQ(aussen.idx, (std::vector<std::uint32_t>{1, 2, 3}));
  // Inwards the distances flip first, so the ring holds -36 < d < 20; the
  // offsets take the wider buffer's rows.
  const std::vector<float> innen_d{-36.0f, -35.99f, 20.0f, 19.99f, 0.0f, 50.0f};
  const Ring innen = ring_fuer(innen_d, 3, true, 128);
  EXPECT_EQ(innen.d, (std::vector<float>{35.99f, -19.99f, -0.0f}));
  EXPECT_EQ(innen.idx, (std::vector<std::uint32_t>{1, 128, 129}));
}

TEST(ZielrahmenRing, TheHoleIsInsetByTheInnerReachOrPastTheOuterOne) {
  EXPECT_EQ(loch_fuer({36, 36, 800, 600}, 8, false), (Loch{56, 56, 816, 616, 1}));
  EXPECT_EQ(loch_fuer({0, 0, 1920, 1040}, 8, true), (Loch{37, 37, 1883, 1003, 1}));
  EXPECT_EQ(loch_fuer({0, 0, 100, 100}, 40, false).radius, 20);
}

TEST(ZielrahmenRing, DistinctDistancesAscendAndMapBackToEveryPixel) {
  const std::vector<float> d{2.5f, -0.0f, 0.0f, -1.5f, 2.5f, 0.5f};
  const Abstandspunkte p = abstandspunkte(d);
  ASSERT_EQ(p.abstaende.size(), 4u);
  EXPECT_EQ(p.abstaende, (std::vector<float>{-1.5f, 0.0f, 0.5f, 2.5f}));
  EXPECT_EQ(p.zuordnung, (std::vector<std::uint32_t>{3, 1, 1, 0, 3, 2}));
}

TEST(ZielrahmenRing, ColouringEachDistanceOnceGivesTheSamePixelsAsColouringEachPixel) {
  const GlowGeometrie g = glow_geometrie({100, 100, 300, 200}, std::nullopt);
  const std::vector<float> alle = glow_abstand(g.overlay.w, g.overlay.h, g.kante, g.radius);
  const Ring ring = ring_fuer(alle, g.overlay.w, false, g.overlay.w);
  const Rgb farbe = intern::col("#1b4dff");
  const std::vector<Bgra> je_pixel = ring_farben(glow_werte(ring.d, 0.5), farbe);
  const Abstandspunkte p = abstandspunkte(ring.d);
  const std::vector<Bgra> je_abstand = ring_farben(glow_werte(p.abstaende, 0.5), farbe);
  ASSERT_EQ(je_pixel.size(), ring.d.size());
  ASSERT_LT(p.abstaende.size(), ring.d.size() / 10);
  for (std::size_t k = 0; k < ring.d.size(); ++k) ASSERT_EQ(je_abstand[p.zuordnung[k]], je_pixel[k]) << k;
}

TEST(ZielrahmenRing, PixelsArePremultipliedAndRoundedHalfToEven) {
  const GlowWerte werte{{1.0f, 0.5f, 0.0f}, {0.0f, 0.0f, 0.0f}};
  EXPECT_EQ(ring_farben(werte, {1.0, 0.5, 0.0}),
            (std::vector<Bgra>{{0, 128, 255, 255}, {0, 64, 128, 128}, {0, 0, 0, 0}}));
  const GlowWerte weiss{{1.0f}, {1.0f}};
  EXPECT_EQ(ring_farben(weiss, {0.0, 0.0, 0.0}), (std::vector<Bgra>{{255, 255, 255, 255}}));
}

TEST(ZielrahmenRing, BreathingStepsAndBufferRaster) {
  EXPECT_EQ(intern::stufe(-1), 0);
  EXPECT_EQ(intern::stufe(7), 32);
  EXPECT_EQ(intern::stufe(1.0 / 64), 0);
  EXPECT_EQ(intern::stufe(3.0 / 64), 2);
  for (const auto& [n, raster] : {std::pair{0.0, 128}, {1.0, 128}, {128.0, 128}, {-4.0, 128}, {129.0, 256},
                                  {300.9, 384}})
    EXPECT_EQ(intern::dib_raster(n), raster) << n;
}

TEST(ZielrahmenRing, StraightEdgeProfilesRunAwayFromTheTarget) {
  // A strip of 4 px across each side of the edge (10, 20, 100, 50).
  const Rechteck k{10, 20, 100, 50};
  struct Fall {
    Seite seite;
    Rechteck kante;
    std::vector<float> d;
  };
  const Fall faelle[] = {
      {OBEN, {k.x, 2, k.w, k.h}, {1.5f, 0.5f, -0.5f, -1.5f}},
      {UNTEN, {k.x, -48, k.w, k.h}, {-1.5f, -0.5f, 0.5f, 1.5f}},
      {LINKS, {2, k.y, k.w, k.h}, {1.5f, 0.5f, -0.5f, -1.5f}},
      {RECHTS, {-98, k.y, k.w, k.h}, {-1.5f, -0.5f, 0.5f, 1.5f}},
  };
  for (const Fall& f : faelle) {
    EXPECT_EQ(gerade_profil(f.seite, 4, f.kante, false), f.d) << f.seite;
    std::vector<float> innen = f.d;
    for (float& x : innen) x = -x;
    EXPECT_EQ(gerade_profil(f.seite, 4, f.kante, true), innen) << f.seite;
  }
}

TEST(ZielrahmenRing, AStraightRowIsTransparentBeyondTheGlowsReach) {
  const std::vector<float> profil{-20.0f, -19.5f, 0.5f, 35.5f, 36.0f};
  // Glow values that would light every entry: the reach alone decides.
  const GlowWerte voll{std::vector<float>(5, 1.0f), std::vector<float>(5, 0.0f)};
  const std::vector<Bgra> zeile = gerade_zeile(profil, voll, {0.0, 0.0, 1.0});
  const Bgra leer{0, 0, 0, 0}, blau{255, 0, 0, 255};
  EXPECT_EQ(zeile, (std::vector<Bgra>{leer, blau, blau, blau, leer}));
  // With the real glow values the row equals the ring pixels at those distances.
  const std::vector<float> innen{-19.5f, 0.5f, 35.5f};
  const Rgb farbe = intern::col("#7aa2ff");
  EXPECT_EQ(gerade_zeile(innen, glow_werte(innen, 0.25), farbe), ring_farben(glow_werte(innen, 0.25), farbe));
}

}  // namespace
}  // namespace quorvel::zielrahmen
