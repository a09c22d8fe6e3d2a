#include "core/text/chars.h"

#include <gtest/gtest.h>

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

TEST(Chars, StripUsesPythonWhiteSpace) {
  EXPECT_EQ(strip(U" \t\u3000a b\n"), U"a b");
  EXPECT_EQ(lstrip(U"  a "), U"a ");
  EXPECT_EQ(rstrip(U"  a "), U"  a");
  EXPECT_EQ(strip_chars(U",.a,b.,", U",."), U"a,b");
  EXPECT_TRUE(is_blank(U" \n"));
  EXPECT_FALSE(is_blank(U" x"));
}

}  // namespace
}  // namespace quorvel::text
