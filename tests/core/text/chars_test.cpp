#include "core/text/chars.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorvel::text {
namespace {

TEST(Chars, CaseMappingIsFullAndNeverFoldsEszett) {
  EXPECT_EQ(lower(U"STRASSE Straße \u1E9E"), U"strasse straße \u00df");
  EXPECT_EQ(upper(U"straße"), U"STRASSE");
  EXPECT_EQ(lower(U"\u0130"), U"i\u0307");
  EXPECT_EQ(lower(U"ÄÖÜ Ωμέγα"), U"äöü ωμέγα");
  EXPECT_EQ(lower(U"\U00010400"), U"\U00010428");  // beyond the BMP
}

TEST(Chars, ClassesFollowPythonMeanings) {
  EXPECT_TRUE(is_space(U'\x1c'));
  EXPECT_TRUE(is_space(U'\u3000'));
  EXPECT_TRUE(is_space(U'\u0085'));
  EXPECT_FALSE(is_space(U'\u200b'));
  EXPECT_TRUE(is_word(U'_'));
  EXPECT_TRUE(is_word(U'\u00b2'));  // a number (No)
  EXPECT_TRUE(is_word(U'ß'));
  EXPECT_FALSE(is_word(U'-'));
  EXPECT_TRUE(is_decimal(U'\u0663'));  // Arabic-Indic three
  EXPECT_FALSE(is_decimal(U'\u00b2'));
  EXPECT_TRUE(all_lower(U"gehen1"));
  EXPECT_FALSE(all_lower(U"123"));
  EXPECT_TRUE(all_upper(U"USA"));
  EXPECT_FALSE(all_upper(U"Usa"));
}

TEST(Chars, CategoryFoldAndNameFollowTheCharacterData) {
  EXPECT_EQ(general_category(U'a'), "Ll");
  EXPECT_EQ(general_category(U'\u0301'), "Mn");
  EXPECT_EQ(general_category(U'\t'), "Cc");
  EXPECT_EQ(general_category(U'\u200d'), "Cf");
  EXPECT_EQ(general_category(U'\u2028'), "Zl");
  EXPECT_EQ(general_category(U'\uE000'), "Co");
  EXPECT_EQ(general_category(U'\U000E0080'), "Cn");  // unassigned
  EXPECT_EQ(general_category(U'\u00bb'), "Pf");
  EXPECT_TRUE(is_mark(U'\u0903'));  // Mc
  EXPECT_FALSE(is_mark(U'a'));
  EXPECT_EQ(fold(U"Straße STRASSE \u1E9E NICHT"), U"strasse strasse ss nicht");
  EXPECT_EQ(char_name(U'ä'), "LATIN SMALL LETTER A WITH DIAERESIS");
  EXPECT_EQ(char_name(U'\uE000'), "");
}

TEST(Chars, StripUsesPythonWhiteSpace) {
  EXPECT_EQ(strip(U" \t\u3000a b\n"), U"a b");
  EXPECT_EQ(lstrip(U"  a "), U"a ");
  EXPECT_EQ(rstrip(U"  a "), U"  a");
  EXPECT_EQ(strip_chars(U",.a,b.,", U",."), U"a,b");
  EXPECT_TRUE(is_blank(U" \n"));
  EXPECT_FALSE(is_blank(U" x"));
}

// str.split() and " ".join(str.split()), with Python's white space: the
// no-break space and U+001C separate, the zero-width space does not.
TEST(Chars, SplittingAndCollapsingFollowPythonWhiteSpace) {
  struct Fall {
    std::u32string_view ein;
    std::vector<std::u32string_view> teile;
    std::u32string_view zusammen;
  };
  const Fall faelle[] = {
      {U"", {}, U""},
      {U" \t\n ", {}, U""},
      {U"a", {U"a"}, U"a"},
      {U"  Milch \u00a0kaufen\r\n", {U"Milch", U"kaufen"}, U"Milch kaufen"},
      {U"x\u001cy\u3000z", {U"x", U"y", U"z"}, U"x y z"},
      {U"ein\u200bwort", {U"ein\u200bwort"}, U"ein\u200bwort"},
  };
  for (const auto& f : faelle) {
    const auto teile = split_space(f.ein);
    EXPECT_EQ(teile, f.teile);
    for (const auto t : teile) EXPECT_TRUE(t.data() >= f.ein.data() && t.data() + t.size() <= f.ein.data() + f.ein.size());
    EXPECT_EQ(collapse_space(f.ein), f.zusammen);
  }
}

}  // namespace
}  // namespace quorvel::text
