#include "overlays/pill/skins/farben.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QString>

#include <stdexcept>
#include <string>

#include "core/qt/tokens.h"

namespace quorvel::ui::pill::skins {
namespace {

double gegen_koerper(const std::string& farbe) { return tokens::contrast_ratio(farbe, "#181c2c"); }

TEST(Farben, PresetsComeInOfferingOrder) {
  std::vector<std::string> schluessel;
  for (const auto& [k, v] : COLOR_PRESETS()) schluessel.push_back(k);
  EXPECT_EQ(schluessel, (std::vector<std::string>{"orig", "accent", "ocean", "sunset", "emerald", "royal"}));
}

TEST(Farben, CuratedWorldsComeBackExactlyAsStored) {
  EXPECT_EQ(resolve_preset("ocean"), (Tripel{"#38bdf8", "#6366f1", "#dbeafe"}));
  EXPECT_EQ(resolve_preset("sunset"), (Tripel{"#f97316", "#ec4899", "#fde68a"}));
  EXPECT_EQ(resolve_preset("emerald"), (Tripel{"#34d399", "#14b8a6", "#d1fae5"}));
  // #6366f1 misses 3:1 on the body, yet a shipped world is not clipped.
  EXPECT_EQ(resolve_preset("royal"), (Tripel{"#a855f7", "#6366f1", "#e9d5ff"}));
}

TEST(Farben, AccentFollowsTheApplicationAccentOrTheDefault) {
  EXPECT_EQ(resolve_preset("accent"), accent_colors("#1B4DFF"));
  EXPECT_EQ(resolve_preset("accent", ""), accent_colors("#1B4DFF"));
  EXPECT_EQ(resolve_preset("accent", "#10B981"), accent_colors("#10B981"));
}

TEST(Farben, SixHexDigitsAreAFreeColour) {
  EXPECT_EQ(resolve_preset("38BDF8"), accent_colors("#38BDF8"));
  EXPECT_EQ(resolve_preset("38bdf8"), accent_colors("#38bdf8"));
}

class KeinPreset : public ::testing::TestWithParam<const char*> {};

TEST_P(KeinPreset, KeepsTheSkinsOwnColours) { EXPECT_EQ(resolve_preset(GetParam(), "#10B981"), std::nullopt); }

INSTANTIATE_TEST_SUITE_P(Faelle, KeinPreset,
                         ::testing::Values("orig", "", "#38bdf8", "38bdf", "38bdf8a", "38bdfg", "Ocean", " ocean",
                                           "blau"));

TEST(Farben, AccentColoursKeepAColourThatAlreadyReachesTheBody) {
  Tripel t = accent_colors("#5b8cff");
  EXPECT_EQ(t[0], "#5b8cff");
}

class AccentTon : public ::testing::TestWithParam<const char*> {};

// Every tone of every result stays visible on the body, also the deep one
// that shading an already clipped base would push below the limit again.
TEST_P(AccentTon, EveryToneReachesThreeToOneOnTheBody) {
  Tripel t = accent_colors(GetParam());
  for (const std::string& ton : t) {
    EXPECT_GE(gegen_koerper(ton), 3.0) << ton;
    EXPECT_EQ(ton.size(), 7u);
    EXPECT_EQ(ton, QColor(QString::fromStdString(ton)).name().toStdString()) << "lower-case #rrggbb";
  }
}

INSTANTIATE_TEST_SUITE_P(Faelle, AccentTon,
                         ::testing::Values("#1B4DFF", "#2555ff", "#000000", "#0000ff", "#ffffff", "#7f1d1d", "red",
                                           "#abc", "", "keine farbe", "#12345"));

TEST(Farben, AColourNameIsAnAccentAndNoColourIsTheDefault) {
  EXPECT_EQ(accent_colors("red"), accent_colors("#ff0000"));
  EXPECT_EQ(accent_colors("keine farbe"), accent_colors("#1B4DFF"));
  EXPECT_EQ(_lesbar("keine farbe"), _lesbar("#1B4DFF"));
}

TEST(Farben, LesbarMovesADeepColourJustAboveTheLimit) {
  EXPECT_LT(gegen_koerper("#163399"), 3.0);
  std::string gezogen = _lesbar("#163399");
  EXPECT_GE(gegen_koerper(gezogen), 3.0);
  EXPECT_GE(tokens::luminance(gezogen), 0.1362 - 1e-3);
  EXPECT_EQ(_lesbar("#e6efff"), "#e6efff");
}

struct Schattierung {
  const char* farbe;
  double faktor;
  const char* ergebnis;
};

class Shade : public ::testing::TestWithParam<Schattierung> {};

TEST_P(Shade, DarkensOrLightensTowardWhite) {
  const Schattierung& s = GetParam();
  EXPECT_EQ(_shade(s.farbe, s.faktor), s.ergebnis) << s.farbe << " x " << s.faktor;
}

INSTANTIATE_TEST_SUITE_P(Faelle, Shade,
                         ::testing::Values(Schattierung{"#2555ff", 0.6, "#163399"},
                                           Schattierung{"#2555ff", 1.6, "#a7bbff"},
                                           Schattierung{"#2555ff", 1.0, "#2555ff"},
                                           Schattierung{"", 0.6, "#102e99"}, Schattierung{"#abc", 1.0, "#1b4dff"},
                                           Schattierung{"#2555ff", 2.0, "#ffffff"},
                                           Schattierung{"#2555ff", 3.5, "#ffffff"},
                                           Schattierung{"#2555ff", -0.5, "#000000"},
                                           Schattierung{"###2555FF", 1.0, "#2555ff"},
                                           Schattierung{"2555ff", 0.0, "#000000"}));

TEST(Farben, ShadeOfSixCharactersThatAreNoHexDigitsFails) {
  EXPECT_THROW(_shade("#zz55ff", 1.0), std::invalid_argument);
}

}  // namespace
}  // namespace quorvel::ui::pill::skins
