#include "audio/mikro_tor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace quorvel::mikro_tor {
namespace {

// One second at 16 kHz, quiet at 0.001, with the listed 320-sample windows loud.
audio::Ton sekunde(std::initializer_list<int> laut, std::size_t n = 16000) {
  auto s = std::make_shared<std::vector<float>>(n, 0.001f);
  for (int w : laut) (*s)[static_cast<std::size_t>(w) * 320 + 5] = 0.5f;
  return s;
}

TEST(MikroTor, NothingToDoGivesTheSameAudio) {
  const audio::Ton ton = sekunde({20});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (std::optional<double> marke : {std::optional<double>(), std::optional<double>(nan),
                                      std::optional<double>(std::numeric_limits<double>::infinity()),
                                      std::optional<double>(0.0), std::optional<double>(-0.1)})
    EXPECT_EQ(anwenden(ton, marke).get(), ton.get());
  const audio::Ton leer = std::make_shared<std::vector<float>>();
  EXPECT_EQ(anwenden(leer, 0.1), leer);
  EXPECT_EQ(anwenden(nullptr, 0.1), nullptr);
  EXPECT_TRUE(fensterspitzen({}).empty());
  EXPECT_TRUE(huellkurve({}, 0.1).empty());
  EXPECT_EQ(bilanz({}, 0.1), Bilanz{});
  // Loud throughout: open throughout.
  const audio::Ton laut = std::make_shared<std::vector<float>>(16000, 0.5f);
  EXPECT_EQ(anwenden(laut, 0.1), laut);
  const audio::Ton kurz_laut = std::make_shared<std::vector<float>>(100, 0.5f);
  EXPECT_EQ(anwenden(kurz_laut, 0.1), kurz_laut);
}

TEST(MikroTor, EachWindowHoldsItsLoudestSampleAndANaNStaysInItsWindow) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Four samples a window at 16 kHz; the last window may be short.
  const double vier = 4.0 / 16000;
  struct Fall {
    const char* name;
    std::vector<float> ton;
    std::vector<float> spitzen;  // NaN where the window's peak is NaN
  };
  const std::vector<Fall> faelle{
      {"whole windows", {0.1f, -0.5f, 0.2f, 0.0f, 0.3f, 0.0f, -0.9f, 0.4f}, {0.5f, 0.9f}},
      {"a short last window", {0.1f, 0.2f, 0.3f, 0.4f, -0.05f}, {0.4f, 0.05f}},
      {"a NaN wins its window, before or after louder samples", {0.3f, nan, 0.9f, -1.0f, 0.2f, 0.1f, 0.7f, nan},
       {nan, nan}},
      {"a NaN does not reach the next window", {nan, 0.0f, 0.0f, 0.0f, 0.25f}, {nan, 0.25f}},
      {"silence", {0.0f, -0.0f, 0.0f}, {0.0f}},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    const std::vector<float> spitzen = fensterspitzen(f.ton, 16000, vier);
    ASSERT_EQ(spitzen.size(), f.spitzen.size());
    for (std::size_t i = 0; i < spitzen.size(); ++i) {
      if (std::isnan(f.spitzen[i])) {
        EXPECT_TRUE(std::isnan(spitzen[i])) << i;
      } else {
        EXPECT_EQ(spitzen[i], f.spitzen[i]) << i;
      }
    }
  }
}

TEST(MikroTor, TheGateOpensALeadBeforeAndHoldsAfter) {
  const audio::Ton ton = sekunde({20});
  const std::vector<bool> offen = offen_maske(*ton, 0.1);
  ASSERT_EQ(offen.size(), 50u);
  for (std::size_t w = 0; w < 50; ++w) EXPECT_EQ(offen[w], w >= 10 && w <= 42) << w;
  const Bilanz b = bilanz(*ton, 0.1);
  EXPECT_DOUBLE_EQ(b.gesamt_s, 1.0);
  EXPECT_DOUBLE_EQ(b.laut_s, 0.02);
  EXPECT_NEAR(b.offen_s, 0.66, 1e-12);
  EXPECT_FALSE(b.alles_unter_marke);

  const std::vector<float> g = huellkurve(*ton, 0.1);
  const std::size_t rand = 10 * 320;
  EXPECT_FLOAT_EQ(g[rand - 121], 0.01f);
  EXPECT_NEAR(g[rand], 0.01 + 0.99 * 120.0 / 240, 1e-6);  // middle of the straight ramp
  EXPECT_FLOAT_EQ(g[rand + 120], 1.0f);
  const std::size_t ende = 43 * 320;
  EXPECT_FLOAT_EQ(g[ende - 121], 1.0f);
  EXPECT_FLOAT_EQ(g[ende + 120], 0.01f);

  const std::vector<bool> zusammen = offen_maske(*sekunde({10, 43}, 32000), 0.1);
  for (std::size_t w = 0; w < zusammen.size(); ++w) EXPECT_EQ(zusammen[w], w <= 65) << w;
  const std::vector<bool> getrennt = offen_maske(*sekunde({10, 44}), 0.1);
  EXPECT_FALSE(getrennt[33]);
  const audio::Ton ton44 = sekunde({10, 44});
  EXPECT_FLOAT_EQ((*anwenden(ton44, 0.1))[33 * 320 + 160], 0.001f * 0.01f);

  const audio::Ton rest = sekunde({}, 16100);
  (*std::const_pointer_cast<std::vector<float>>(rest))[16050] = 0.5f;
  const std::vector<bool> mit_rest = offen_maske(*rest, 0.1);
  EXPECT_EQ(mit_rest.size(), 51u);
  EXPECT_TRUE(mit_rest[50]);
}

TEST(MikroTor, BelowTheMarkEverythingIsDampedNotSilenced) {
  const audio::Ton ton = sekunde({});
  const std::vector<float> vorher = *ton;
  const audio::Ton aus = anwenden(ton, 0.1);
  ASSERT_NE(aus, ton);
  for (float x : *aus) EXPECT_FLOAT_EQ(x, 0.001f * 0.01f);
  EXPECT_EQ(*ton, vorher);
  EXPECT_TRUE(bilanz(*ton, 0.1).alles_unter_marke);
  const audio::Ton kurz = std::make_shared<std::vector<float>>(100, 0.01f);
  EXPECT_FLOAT_EQ((*anwenden(kurz, 0.1))[50], 0.0001f);
}

TEST(MikroTor, TheLiveLight) {
  TorLive licht(0.45);
  EXPECT_TRUE(licht.block(0.2, 0.1, 1.0));
  EXPECT_TRUE(licht.block(0.05, 0.1, 1.45));
  EXPECT_FALSE(licht.block(0.05, 0.1, 1.46));
  licht.zuruecksetzen();
  EXPECT_FALSE(licht.block(0.05, 0.1, 1.47));
  EXPECT_FALSE(licht.block(0.5, 0.0, 1.5));
}

}  // namespace
}  // namespace quorvel::mikro_tor
