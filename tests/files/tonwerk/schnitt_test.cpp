#include "files/tonwerk/schnitt.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>

namespace quorvel::tonwerk::schnitt {
namespace {

using J = nlohmann::ordered_json;

TEST(Schnittrechnung, NormaliseMixedEntries) {
  const J roh = J::array({J::array({2, 1}), J::array({1.00005, 3}), J{{"start", 5}, {"ende", "6"}},
                          J::array({7, 7.00005}), J::array({"x", 4}), J::array({3.00005, 4}), J::array({-1, 0.5})});
  EXPECT_EQ(normalisieren(roh, 10.0), (Bereiche{{0.0, 0.5}, {1.0, 4.0}, {5.0, 6.0}}));
}

TEST(Schnittrechnung, NormaliseBoundaries) {
  struct Fall {
    J roh;
    std::optional<double> dauer;
    Bereiche erwartet;
  };
  const double nan = std::nan("");
  const Fall faelle[] = {
      {J::array({J::array({1, 2}), J::array({2.0001, 3})}), std::nullopt, {{1.0, 3.0}}},
      {J::array({J::array({1, 2}), J::array({2.00011, 3})}), std::nullopt, {{1.0, 2.0}, {2.00011, 3.0}}},
      {J::array({J::array({1, 1.0001})}), std::nullopt, {}},
      {J::array({J::array({1, 1.00011})}), std::nullopt, {{1.0, 1.00011}}},
      {J::array({J::array({5, 20}), J::array({12, 20})}), 10.0, {{5.0, 10.0}}},
      {J::array({J::array({5, 20})}), 0.0, {}},
      {J(), std::nullopt, {}},
      {J(57), std::nullopt, {}},
      {J::array({"57"}), std::nullopt, {}},  // a text is no pair
      {J::array({J::array({1, 2, 99})}), std::nullopt, {{1.0, 2.0}}},
      {J::array({J::array({3})}), std::nullopt, {}},
      {J::array({J::array({true, 3})}), std::nullopt, {{1.0, 3.0}}},
      {J::array({J::array({" 1.5 ", "+2"})}), std::nullopt, {{1.5, 2.0}}},
      {J::array({J::array({"1,5", 3}), J::array({"inf", 3}), J::array({nan, 3}), J::array({1, "nan"})}),
       std::nullopt,
       {}},
      {J::array({J{{"start", 1}}, J::object(), J::array({nullptr, 2})}), std::nullopt, {}},
  };
  for (const auto& f : faelle) EXPECT_EQ(normalisieren(f.roh, f.dauer), f.erwartet) << f.roh.dump();
  // Normalising a normalised list changes nothing.
  const auto einmal = normalisieren(faelle[1].roh);
  EXPECT_EQ(normalisieren(einmal), einmal);
}

TEST(Schnittrechnung, TimeMap) {
  const Zeitkarte karte(J::array({J::array({1, 2}), J::array({4, 5})}));
  struct Fall {
    J t;
    std::optional<double> neu;
  };
  for (const Fall& f : {Fall{0, 0.0}, Fall{0.5, 0.5}, Fall{1, std::nullopt}, Fall{1.5, std::nullopt}, Fall{2, 1.0},
                        Fall{3, 2.0}, Fall{4, std::nullopt}, Fall{5, 3.0}, Fall{6, 4.0}, Fall{-1, -1.0},
                        Fall{std::nan(""), std::nullopt}, Fall{"zwei", std::nullopt}, Fall{"6", 4.0}})
    EXPECT_EQ(karte(f.t), f.neu) << f.t.dump();
}

TEST(Schnittrechnung, RemovedBeforeAndNewDuration) {
  const Bereiche b{{1, 2}, {4, 5}};
  for (const auto& [t, weg] : std::vector<std::pair<double, double>>{{0.5, 0.0}, {1.5, 0.5}, {3, 1.0}, {4.5, 1.5}, {10, 2.0}})
    EXPECT_DOUBLE_EQ(entfernt_bis(b, t), weg) << t;
  EXPECT_DOUBLE_EQ(neue_dauer(10, b), 8.0);
  EXPECT_DOUBLE_EQ(neue_dauer(1.5, b), 1.0);
  EXPECT_DOUBLE_EQ(neue_dauer(-1, b), 0.0);
  // The compensated sum keeps what a plain sum loses.
  Bereiche viele(10, {0.0, 0.1});
  EXPECT_DOUBLE_EQ(entfernte_summe(viele), 1.0);
}

TEST(Schnittrechnung, RangesFromMarkedSentences) {
  const J saetze = J::array({J{{"start", 0.0}, {"ende", 1.0}}, J::array({1.0, 2.0}), J{{"start", "x"}, {"ende", 3}},
                             J{{"start", 5.0}, {"ende", 6.0}}});
  EXPECT_EQ(bereiche_aus_saetzen(saetze, J::array({1, 0, 1, "3", 2, -1, 9, "a", 1.7})),
            (Bereiche{{0.0, 2.0}, {5.0, 6.0}}));
  EXPECT_EQ(bereiche_aus_saetzen(saetze, J::array({3}), 0.25), (Bereiche{{4.75, 6.25}}));
  EXPECT_EQ(bereiche_aus_saetzen(saetze, J::array({0}), 0.5), (Bereiche{{0.0, 1.5}}));
  EXPECT_EQ(bereiche_aus_saetzen(saetze, J()), Bereiche{});
}

TEST(Schnittrechnung, RoundToFrames) {
  EXPECT_EQ(auf_bilder_runden({{1.25, 1.75}}, 2.0), (Bereiche{{1.0, 2.0}}));
  EXPECT_EQ(auf_bilder_runden({{0.09, 0.099}}, 25.0), Bereiche{});
  EXPECT_EQ(auf_bilder_runden({{0.5, 9.99}}, 25.0, 9.99), (Bereiche{{0.48, 9.99}}));
  EXPECT_EQ(auf_bilder_runden({{0.51, 0.77}}, 0.0), (Bereiche{{0.51, 0.77}}));
  EXPECT_EQ(auf_bilder_runden({{0.51, 0.77}}, std::nullopt), (Bereiche{{0.51, 0.77}}));
  // 2997/100 fps: bounds on frame instants of the fractional rate.
  const auto r = auf_bilder_runden({{1.0, 2.0}}, 29.97);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_DOUBLE_EQ(r[0].first, 30 / 29.97);
  EXPECT_DOUBLE_EQ(r[0].second, 60 / 29.97);
}

TEST(Schnittrechnung, SampleCuts) {
  EXPECT_EQ(schnitt_samples({{0.5, 1.0}}, 48000, 0.25), (Schnitte{{12000, 36000}}));
  EXPECT_EQ(schnitt_samples({{0.5, 1.0}}, 48000, 0.25, 30000), (Schnitte{{12000, 30000}}));
  EXPECT_EQ(schnitt_samples({{0.1, 0.2}}, 48000, 0.25), Schnitte{});
  EXPECT_EQ(schnitt_samples({{0.2, 0.3}}, 48000, 0.25), (Schnitte{{0, 2400}}));
  EXPECT_EQ(schnitt_samples({{1.25, 1.75}}, 2), (Schnitte{{2, 4}}));
  EXPECT_EQ(schnitt_samples({{0, 1.0 / 96000}}, 48000), Schnitte{});
}

TEST(Schnittrechnung, SeamFades) {
  const auto g = blenden(12, 0, {{4, 8}}, 4);
  const float erwartet[] = {1.0F, 0.8536F, 0.5F, 0.1464F, 0, 0, 0, 0, 0.1464F, 0.5F, 0.8536F, 1.0F};
  for (std::size_t i = 0; i < 12; ++i)
    if (i < 4 || i >= 8) {
      EXPECT_NEAR(g[i], erwartet[i], 1e-4) << i;
    }
  const auto zwischen = blenden(20, 0, {{10, 14}, {16, 20}}, 4);
  EXPECT_NEAR(zwischen[14], 0.5 * 0.1464, 1e-4);
  EXPECT_NEAR(zwischen[15], 0.5 * 0.1464, 1e-4);
  EXPECT_EQ(blenden(6, 0, {{0, 3}}, 4)[0], 1.0F);  // no fade-out before source sample 0
  EXPECT_EQ(blenden(8, 0, {{3, 5}}, 1), std::vector<float>(8, 1.0F));
  EXPECT_EQ(blenden(8, 0, {{3, 5}}, 0), std::vector<float>(8, 1.0F));
  EXPECT_EQ(blenden(8, 0, {}, 4), std::vector<float>(8, 1.0F));
}

TEST(Schnittrechnung, BlockCutIsTheSameInPieces) {
  std::vector<float> x(40);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(i) / 40.0F + 0.1F;
  const Proben block = Proben::aus_zeilen({x, x});
  const Schnitte s{{0, 3}, {10, 14}, {16, 20}, {37, 45}};
  const auto ganz = ton_stueck_schneiden(block, 0, s, 4);
  ASSERT_EQ(ganz.laenge(), 26u);
  Proben teile(2);
  std::int64_t start = 0;
  for (const std::size_t n : {5u, 7u, 1u, 9u, 18u}) {
    std::vector<float> z(x.begin() + start, x.begin() + start + static_cast<std::int64_t>(n));
    teile.anhaengen(ton_stueck_schneiden(Proben::aus_zeilen({z, z}), start, s, 4));
    start += static_cast<std::int64_t>(n);
  }
  EXPECT_EQ(teile.zeile(0), ganz.zeile(0));
  EXPECT_EQ(teile.zeile(1), ganz.zeile(1));
  EXPECT_EQ(ton_stueck_schneiden(Proben(2), 0, s, 4).laenge(), 0u);
  EXPECT_EQ(ton_stueck_schneiden(block, 0, {}, 4).zeile(0), x);
  EXPECT_EQ(ton_stueck_schneiden(Proben::mono(std::span<const float>(x.data(), 4)), 10, s, 4).laenge(), 0u);
}

TEST(Schnittrechnung, WholeArrayFadeLengthAndClip) {
  struct Fall {
    int rate;
    std::size_t weg;
  };
  // A cut of 0.1 s in 1 s; the fade length itself shows in the gains.
  for (const Fall f : {Fall{48000, 4800}, Fall{44100, 4410}, Fall{22050, 2205}, Fall{16000, 1600}}) {
    const Proben a(1, static_cast<std::size_t>(f.rate), 0.5F);
    const auto b = schneide_array(a, f.rate, J::array({J::array({0.5, 0.6}), J::array({0.9, 5.0})}));
    EXPECT_EQ(b.laenge(), static_cast<std::size_t>(f.rate) - f.weg - static_cast<std::size_t>(f.rate / 10)) << f.rate;
  }
  const Proben a(2, 48000, 0.5F);
  const auto b = schneide_array(a, 48000, J::array({J::array({0.5, 0.6})}));
  // 720 fade samples before the seam at 48 kHz, the first of them at gain 1.
  EXPECT_EQ(b.zeile(1)[24000 - 720], 0.5F);
  EXPECT_LT(b.zeile(1)[24000 - 719], 0.5F);
  EXPECT_EQ(b.kanaele(), 2);
  EXPECT_THROW(schneide_array(a, 0, J::array()), std::invalid_argument);
}

}  // namespace
}  // namespace quorvel::tonwerk::schnitt
