#include "core/text/utf.h"

#include <gtest/gtest.h>

namespace quorvel::text {
namespace {

TEST(Utf, RoundTripsEveryPlane) {
  const std::string bytes = "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80";  // a ä € 😀
  const std::u32string text = from_utf8(bytes);
  EXPECT_EQ(text, U"a\u00e4\u20ac\U0001F600");
  EXPECT_EQ(to_utf8(text), bytes);
}

TEST(Utf, BadBytesBecomeReplacementCharacters) {
  struct Case {
    std::string bytes;
    std::u32string expected;
  };
  const Case cases[] = {
      {"\x80", U"\uFFFD"},                       // stray continuation
      {"a\xC3", U"a\uFFFD"},                     // truncated at the end
      {"\xC0\xAF", U"\uFFFD\uFFFD"},             // overlong
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},   // encoded surrogate
      {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
      {"\xE2\x82x", U"\uFFFDx"},                 // cut sequence keeps the next character
  };
  for (const Case& c : cases) EXPECT_EQ(from_utf8(c.bytes), c.expected);
}

TEST(Utf, UnencodableCodePointsTakeTheReplacement) {
  const std::u32string text{U'a', char32_t{0xD800}, U'b', char32_t{0x110000}};
  EXPECT_EQ(to_utf8(text), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
  EXPECT_EQ(to_utf8(text, U'?'), "a?b?");
}

TEST(Utf, Utf16PairsAndUnpairedSurrogates) {
  struct Case {
    std::u32string text;
    std::u16string einheiten;
    std::u32string zurueck;
  };
  const Case cases[] = {
      {U"a\U0001F600", u"a\xD83D\xDE00", U"a\U0001F600"},
      {U"\U0010FFFF", u"\xDBFF\xDFFF", U"\U0010FFFF"},
      {std::u32string{char32_t{0x110000}}, u"\uFFFD", U"\uFFFD"},
      {std::u32string{char32_t{0xD800}, U'b'}, u"\xD800" u"b", std::u32string{char32_t{0xD800}, U'b'}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_utf16(c.text), c.einheiten);
    EXPECT_EQ(from_utf16(c.einheiten), c.zurueck);
  }
  // A second half before its first stays two lone units.
  EXPECT_EQ(from_utf16(u"\xDE00\xD83D"), (std::u32string{char32_t{0xDE00}, char32_t{0xD83D}}));
}

}  // namespace
TEST(Utf, LinesSplitAtEveryUnicodeLineBoundary) {
  using V = std::vector<std::string>;
  EXPECT_EQ(zeilen(""), V{});
  EXPECT_EQ(zeilen("a\nb\r\nc\rd\n"), (V{"a", "b", "c", "d"}));
  EXPECT_EQ(zeilen("a\n\nb"), (V{"a", "", "b"}));
  EXPECT_EQ(zeilen("a\vb\fc\x1c" "d\x1d" "e\x1e" "f"), (V{"a", "b", "c", "d", "e", "f"}));
  EXPECT_EQ(zeilen("a\xC2\x85" "b\xE2\x80\xA8" "c\xE2\x80\xA9" "d"), (V{"a", "b", "c", "d"}));
  EXPECT_EQ(zeilen("\xFFx\n"), (V{"\xEF\xBF\xBDx"}));
}

}  // namespace quorvel::text
