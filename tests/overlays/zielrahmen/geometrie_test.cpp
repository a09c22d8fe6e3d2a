#include "overlays/zielrahmen/geometrie.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace quorvel::zielrahmen {
namespace {

TEST(ZielrahmenGeometrie, LayerInsetsReadFromTheOuterEdgeInwards) {
  EXPECT_EQ(lagen_einzuege(),
            (std::vector<Einzug>{{4, 1, "dunkel"}, {2, 2, "akzent"}, {1, 1, "dunkel"}, {0, 1, "hell"}}));
}

TEST(ZielrahmenGeometrie, TheBandFoldsInwardWhenAnySideLacksEightPixels) {
  const Rechteck arbeit{0, 0, 1920, 1040};
  struct Fall {
    Rechteck ziel;
    bool innen;
  };
  const Fall faelle[] = {
      {{100, 100, 800, 600}, false}, {{0, 0, 1920, 1040}, true}, {{8, 8, 1904, 1024}, false},
      {{8, 8, 1905, 1024}, true},    {{7, 8, 100, 100}, true},   {{8, 8, 100, 1025}, true},
  };
  for (const Fall& f : faelle) EXPECT_EQ(nach_innen(f.ziel, arbeit), f.innen) << f.ziel.x << "," << f.ziel.w;
  EXPECT_FALSE(nach_innen({0, 0, 1920, 1040}, std::nullopt));
  EXPECT_FALSE(nach_innen({0, 0, 1920, 1040}, Rechteck{0, 0, 0, 1040}));
}

TEST(ZielrahmenGeometrie, OverlayAndOuterRadius) {
  EXPECT_EQ(overlay_rect({100, 100, 800, 600}, false), (Rechteck{92, 92, 816, 616}));
  EXPECT_EQ(overlay_rect({100, 100, 800, 600}, true), (Rechteck{100, 100, 800, 600}));
  EXPECT_EQ(aussen_radius(false), 16);
  EXPECT_EQ(aussen_radius(true), 8);
  EXPECT_EQ(aussen_radius(false, 10), 18);
}

TEST(ZielrahmenGeometrie, GlowOverlayIsClippedToTheWorkAreaButTheEdgeIsNot) {
  const Rechteck arbeit{0, 0, 1920, 1040};
  const GlowGeometrie mitte{{64, 64, 872, 672}, {36, 36, 800, 600}, 8};
  EXPECT_EQ(glow_geometrie({100, 100, 800, 600}, arbeit), mitte);
  EXPECT_EQ(glow_geometrie({100, 100, 800, 600}, std::nullopt), mitte);
  EXPECT_EQ(glow_geometrie({0, 0, 1920, 1040}, arbeit), (GlowGeometrie{{0, 0, 1920, 1040}, {0, 0, 1920, 1040}, 8}));
  EXPECT_EQ(glow_geometrie({-50, 10, 300, 200}, arbeit), (GlowGeometrie{{0, 0, 286, 246}, {-50, 10, 300, 200}, 8}));
  EXPECT_EQ(glow_geometrie({3000, 10, 300, 200}, arbeit).overlay, (Rechteck{2964, 0, 1, 246}));
}

TEST(ZielrahmenGeometrie, SignedDistancesOfARoundedEdge) {
  const std::vector<float> d = glow_abstand(8, 8, {2, 2, 4, 4}, 1);
  ASSERT_EQ(d.size(), 64u);
  const auto at = [&](int row, int col) { return d[static_cast<std::size_t>(row * 8 + col)]; };
  for (const auto& [r, c] : {std::pair{3, 3}, {3, 4}, {4, 3}, {4, 4}}) EXPECT_FLOAT_EQ(at(r, c), -1.5f);
  EXPECT_FLOAT_EQ(at(3, 1), 0.5f);
  EXPECT_NEAR(at(0, 0), 2.536, 0.001);
  EXPECT_NEAR(at(1, 1), 1.121, 0.001);
  EXPECT_NEAR(at(2, 2), -0.293, 0.001);
  // A radius beyond half the shorter side is cut to it: 4 x 2 gives r = 1.
  const std::vector<float> klein = glow_abstand(6, 4, {1, 1, 4, 2}, 8);
  EXPECT_FLOAT_EQ(klein[1 * 6 + 2], -0.5f);
  EXPECT_NEAR(klein[0], 1.1213, 0.0001);
  EXPECT_FLOAT_EQ(klein[0 * 6 + 2], 0.5f);
}

TEST(ZielrahmenGeometrie, GlowOpacityMatchesTheWorkedValues) {
  const std::vector<float> d{-6, -3, -1, -0.25f, 0, 0.25f, 0.75f, 1.5f, 2, 6.6f, 12, 26.4f, 31.2f, 36};
  const double erwartet[3][14] = {
      {0.0298, 0.0809, 0.1576, 0.4018, 0.5, 0.8824, 1, 0.7191, 0.4062, 0.2023, 0.0893, 0.0101, 0.0024, 0},
      {0.0406, 0.1104, 0.2150, 0.4570, 0.5, 0.9204, 1, 0.7979, 0.5645, 0.3443, 0.1926, 0.0410, 0.0122, 0},
      {0.0514, 0.1398, 0.2723, 0.5122, 0.5, 0.9581, 1, 0.8751, 0.7195, 0.4904, 0.3127, 0.0942, 0.0316, 0},
  };
  const double atem[3] = {0.0, 0.5, 1.0};
  for (int a = 0; a < 3; ++a) {
    const GlowWerte w = glow_werte(d, atem[a]);
    for (std::size_t n = 0; n < d.size(); ++n)
      EXPECT_NEAR(w.deck[n], erwartet[a][n], 0.00006) << "d " << d[n] << " atem " << atem[a];
    EXPECT_EQ(w.weiss, std::vector<float>(d.size(), 0.0f));
  }
  EXPECT_EQ(glow_werte(d, -3).deck, glow_werte(d, 0).deck);
  EXPECT_EQ(glow_werte(d, 7).deck, glow_werte(d, 1).deck);
  const std::vector<float> voll{0.5f, 0.8f, 1.0f};
  EXPECT_EQ(glow_werte(voll, 0.3).deck, std::vector<float>(3, 1.0f));
  EXPECT_EQ(glow_werte(std::vector<float>{40.0f, 1000.0f}, 1).deck, std::vector<float>(2, 0.0f));
}

}  // namespace
}  // namespace quorvel::zielrahmen
