#include "core/text/utf8_text.h"

#include <gtest/gtest.h>

#include "core/text/chars.h"
#include "core/text/utf.h"

namespace quorvel::text {
namespace {

TEST(Utf8Text, EachMaximalInvalidSubpartBecomesOneReplacement) {
  struct Fall {
    std::string roh, repariert;
    std::size_t laenge;
  };
  const Fall faelle[] = {
      {"a\xC3\xA4" "b", "a\xC3\xA4" "b", 3},
      {"\xFF", "?", 1},
      {"\xE2\x82", "?", 1},              // a cut three-byte sequence
      {"\xE2\x82" "a", "?a", 2},
      {"\xED\xA0\x80", "???", 3},        // an encoded surrogate
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", 1},
      {"\xC0\xAF", "??", 2},             // overlong
  };
  for (const Fall& f : faelle) {
    EXPECT_EQ(repair_utf8(f.roh, "?"), f.repariert) << f.roh;
    EXPECT_EQ(utf8_length(f.roh), f.laenge) << f.roh;
    EXPECT_EQ(from_utf8(f.roh).size(), f.laenge) << f.roh;
  }
  EXPECT_EQ(repair_utf8("a\xFF"), "a\xEF\xBF\xBD");
  EXPECT_EQ(to_utf8(from_utf8("z\xC3\xA4\xF0\x9F\x98\x80")), "z\xC3\xA4\xF0\x9F\x98\x80");
  EXPECT_EQ(utf8_prefix("\xC3\xA4\xC3\xB6\xC3\xBC", 2), "\xC3\xA4\xC3\xB6");
  EXPECT_EQ(utf8_prefix("\xE2\x82" "ab", 2), "\xE2\x82" "a");
  EXPECT_EQ(utf8_prefix("ab", 5), "ab");
}

TEST(Utf8Text, UnicodeWhiteSpace) {
  for (char32_t c : {U' ', U'\t', U'\n', char32_t{0x1C}, char32_t{0xA0}, char32_t{0x2003}, char32_t{0x3000}}) {
    EXPECT_TRUE(is_space(c)) << static_cast<unsigned>(c);
  }
  for (char32_t c : {U'a', U'_', char32_t{0x200B}}) EXPECT_FALSE(is_space(c));
}

TEST(Utf8Text, StripRemovesUnicodeWhiteSpaceAtBothEnds) {
  struct Case {
    std::string_view text, stripped;
  };
  const Case cases[] = {
      {"", ""},
      {" \t\r\n", ""},
      {"  beta  ", "beta"},
      {" \t x y \n", "x y"},
      {"\xC2\xA0" "beta\xE3\x80\x80", "beta"},   // no-break space, ideographic space
      {"\x1F" "a b\xE2\x80\xA8", "a b"},         // unit separator, line separator
      {"\xE2\x80\x8B" "a", "\xE2\x80\x8B" "a"},  // zero-width space is no white space
      {"a\xC3\xA4 ", "a\xC3\xA4"},               // a multi-byte letter at the end stays
      {" \xFF ", "\xFF"},                        // invalid bytes stay
  };
  for (const auto& c : cases) EXPECT_EQ(strip_utf8(c.text), c.stripped) << c.text;
}

TEST(Utf8Text, LowerAsciiTouchesOnlyAsciiLetters) {
  EXPECT_EQ(lower_ascii("STABIL Beta-1"), "stabil beta-1");
  EXPECT_EQ(lower_ascii("\xC3\x84" "X"), "\xC3\x84" "x");
  EXPECT_EQ(lower_ascii("AbÄ"), "abÄ");
}

TEST(Utf8Text, LowerIsFullUnicodeAndRepairsFirst) {
  EXPECT_EQ(lower_utf8("\xC3\x84Rger \xE1\xBA\x9E"), "\xC3\xA4rger \xC3\x9F");  // Ärger ẞ
  EXPECT_EQ(lower_utf8("A\xFF"), "a\xEF\xBF\xBD");
}

TEST(Utf8Text, ReprEscapesWhatCannotBePrinted) {
  const struct {
    std::string_view text;
    std::string_view gezeigt;
  } cases[] = {
      {"", "''"},
      {"Einkauf", "'Einkauf'"},
      {"it's", "\"it's\""},
      {"it's \"x\"", "'it\\'s \"x\"'"},
      {"a\\b\tc\nd\re", "'a\\\\b\\tc\\nd\\re'"},
      {"\x01\x7f", "'\\x01\\x7f'"},
      {"\xC2\x85", "'\\x85'"},                    // NEL, category Cc
      {"\xC2\xA0", "'\\xa0'"},                    // no-break space, Zs but no blank
      {"a\xE2\x80\x8B" "b", "'a\\u200bb'"},       // zero-width space, Cf
      {"\xE2\x80\xA8", "'\\u2028'"},              // line separator
      {"\xF3\xB0\x80\x80", "'\\U000f0000'"},      // private use
      {"\xC3\xA4\xF0\x9F\x98\x80 x", "'\xC3\xA4\xF0\x9F\x98\x80 x'"},  // printable stays
  };
  for (const auto& c : cases) EXPECT_EQ(repr(c.text), c.gezeigt) << c.text;
}

}  // namespace
}  // namespace quorvel::text
