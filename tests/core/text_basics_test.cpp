#include "core/text_basics.h"

#include <gtest/gtest.h>

namespace quorvel::text_basics {
namespace {

TEST(TextBasics, StripRemovesUnicodeWhiteSpaceAtBothEnds) {
  struct Case {
    std::string_view text, stripped;
  };
  const Case cases[] = {
      {"", ""},
      {" \t\r\n", ""},
      {"  beta  ", "beta"},
      {"\xC2\xA0" "beta\xE3\x80\x80", "beta"},   // no-break space, ideographic space
      {"\x1F" "a b\xE2\x80\xA8", "a b"},         // unit separator, line separator
      {"\xE2\x80\x8B" "a", "\xE2\x80\x8B" "a"},  // zero-width space is no white space
      {"a\xC3\xA4 ", "a\xC3\xA4"},               // a multi-byte letter at the end stays
      {" \xFF ", "\xFF"},                        // invalid bytes stay
  };
  for (const auto& c : cases) EXPECT_EQ(strip(c.text), c.stripped) << c.text;
}

TEST(TextBasics, LowerAsciiTouchesOnlyAsciiLetters) {
  EXPECT_EQ(lower_ascii("STABIL Beta-1"), "stabil beta-1");
  EXPECT_EQ(lower_ascii("\xC3\x84" "X"), "\xC3\x84" "x");
}

}  // namespace
}  // namespace quorvel::text_basics
