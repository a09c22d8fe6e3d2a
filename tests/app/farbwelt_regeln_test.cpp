// The look page's colour rules: normalised colour texts, world colours
// against free ones, the own colour remembered and found again, and theme
// mode and accent with the preview first.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/fenster/farbwelt_regeln.h"
#include "core/aussehen.h"
#include "core/qt/tokens.h"

namespace quorvel::fenster::farbwelt {
namespace {

TEST(FarbweltRegeln, ColourTextsAreSixHexDigitsWithOrWithoutTheirHash) {
  const std::vector<std::pair<Json, std::string>> faelle{
      {" a1b2c3 ", "#A1B2C3"}, {"#1b4dff", "#1B4DFF"}, {"##1b4dff", ""}, {"#1b4df", ""}, {"1b4dff0", ""},
      {"", ""},                {nullptr, ""},          {false, ""},      {"rot", ""},    {"#12345g", ""}};
  for (const auto& [wert, erwartet] : faelle) EXPECT_EQ(hex_sauber(wert), erwartet) << wert.dump();
}

TEST(FarbweltRegeln, WorldColoursAreToldFromFreeOnes) {
  ASSERT_EQ(aussehen::FARBWELTEN().size(), 8u);
  for (const auto& w : aussehen::FARBWELTEN()) EXPECT_TRUE(ist_weltfarbe(w.akzent)) << w.id;
  EXPECT_TRUE(ist_weltfarbe("#1b4dff")) << "case does not matter";
  EXPECT_FALSE(ist_weltfarbe("#808080"));
  EXPECT_FALSE(ist_weltfarbe("blau"));

  struct Fall {
    const char* name;
    Json eigen, accent;
    const char* eigene;
    bool aktiv;
  };
  const std::vector<Fall> faelle{
      {"a world colour in lower case", "", "#1b4dff", "", false},
      {"a world colour with a remembered one", "#123456", "#1b4dff", "#123456", false},
      {"a pure grey", "", "#808080", "#808080", true},
      {"a free colour in lower case", "", "#abcdef", "#ABCDEF", true},
      {"no colour text", "", "hellblau", "", false},
      {"nothing", nullptr, nullptr, "", false},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(eigene_farbe(f.eigen, f.accent), f.eigene);
    EXPECT_EQ(eigene_farbe_aktiv(f.accent), f.aktiv);
  }
}

TEST(FarbweltRegeln, OnlyAFreeColourNotYetRememberedIsRemembered) {
  EXPECT_EQ(zu_merken("#abcdef", ""), std::optional<std::string>("#ABCDEF"));
  EXPECT_EQ(zu_merken(" abcdef", "#ABCDEF"), std::nullopt);
  EXPECT_EQ(zu_merken("#abcdef", "#abcdef"), std::optional<std::string>("#ABCDEF")) << "stored raw, not as written";
  EXPECT_EQ(zu_merken("#AA490F", ""), std::nullopt) << "a world colour";
  EXPECT_EQ(zu_merken("", "#123456"), std::nullopt);
  EXPECT_EQ(zu_merken("rot", ""), std::nullopt);
}

TEST(FarbweltRegeln, ThePreviewComesFirst) {
  EXPECT_EQ(theme_modus(std::string(""), "dark"), "") << "any preview mode stands as it is";
  EXPECT_EQ(theme_modus(std::nullopt, ""), "dark");
  EXPECT_EQ(theme_modus(std::nullopt, false), "dark");
  EXPECT_EQ(theme_modus(std::nullopt, "dark"), "dark");
  EXPECT_EQ(akzent(std::string("   "), " #abcdef "), "#abcdef") << "a blank preview falls through";
  EXPECT_EQ(akzent(std::string(" #123456 "), "#abcdef"), "#123456");
  EXPECT_EQ(akzent(std::nullopt, " Hellblau "), "Hellblau") << "stored as it stands, unchecked";
  EXPECT_EQ(akzent(std::nullopt, ""), std::string(ui::tokens::DEFAULT_ACCENT));
  EXPECT_EQ(akzent(std::nullopt, nullptr), "#1B4DFF");
}

}  // namespace
}  // namespace quorvel::fenster::farbwelt
