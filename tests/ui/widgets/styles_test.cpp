#include "ui/widgets/styles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_files.h"

namespace quorvel::ui::styles {
namespace {

const std::filesystem::path GOLDEN = std::filesystem::path(QUORVEL_TEST_SOURCE_ROOT) / "tests/ui/widgets/golden";

std::vector<std::string> zeilen(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string z; std::getline(in, z);) out.push_back(z);
  return out;
}

// Reviewed once by eye against the rule tables; any change to a rule, its
// order or an inserted value shows up here.
TEST(StyleSheet, MatchesTheReviewedSheetOfEachPalette) {
  struct Fall {
    const char* datei;
    tokens::Palette p;
  };
  const Fall faelle[] = {{"qss_dark.txt", tokens::palette()}, {"qss_light.txt", tokens::palette("light")}};
  for (const Fall& f : faelle) {
    std::string sheet = build_qss(f.p);
    EXPECT_EQ(sheet, testing::read_file(GOLDEN / f.datei)) << f.datei;
    EXPECT_EQ(sheet, build_qss(f.p));
  }
}

TEST(StyleSheet, StartsWithTheUniversalRuleAndNamesNoMenu) {
  std::string sheet = build_qss(tokens::palette());
  EXPECT_EQ(sheet.rfind("* { font-family: 'Inter', 'Segoe UI'; font-size: 10pt; color: #EDF0F5 }", 0), 0U);
  EXPECT_EQ(sheet.find("QMenu"), std::string::npos);
  EXPECT_EQ(sheet.find('@'), std::string::npos);
}

// Only the lines that use an accent entry change with the accent; the fixed
// tints are the same in both modes.
TEST(StyleSheet, AccentChangesOnlyAccentLines) {
  auto a = zeilen(build_qss(tokens::palette("dark", "#1B4DFF")));
  auto b = zeilen(build_qss(tokens::palette("dark", "#EC4899")));
  ASSERT_EQ(a.size(), b.size());
  tokens::Palette pa = tokens::palette("dark", "#1B4DFF");
  const std::string akzente[] = {pa.accent, pa.accent_hover, pa.accent_active, pa.accent_soft, pa.accent_text,
                                 pa.on_accent};
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    bool nutzt = false;
    for (const auto& w : akzente) nutzt = nutzt || a[i].find(w) != std::string::npos;
    EXPECT_TRUE(nutzt) << a[i];
  }
  std::string hell = build_qss(tokens::palette("light"));
  for (const char* tint : {"rgba(74,222,128,0.14)", "rgba(245,158,11,0.14)", "rgba(248,113,113,0.14)",
                           "rgba(245,158,11,0.10)"}) {
    EXPECT_NE(hell.find(tint), std::string::npos) << tint;
  }
}

}  // namespace
}  // namespace quorvel::ui::styles
