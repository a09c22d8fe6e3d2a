#include "core/utf8.h"

#include <gtest/gtest.h>

namespace quorvel::utf8 {
namespace {

TEST(Utf8, EachMaximalInvalidSubpartBecomesOneReplacement) {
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
    EXPECT_EQ(repair(f.roh, "?"), f.repariert) << f.roh;
    EXPECT_EQ(length(f.roh), f.laenge) << f.roh;
    EXPECT_EQ(decode(f.roh).size(), f.laenge) << f.roh;
  }
  EXPECT_EQ(encode(decode("z\xC3\xA4\xF0\x9F\x98\x80")), "z\xC3\xA4\xF0\x9F\x98\x80");
  EXPECT_EQ(prefix("\xC3\xA4\xC3\xB6\xC3\xBC", 2), "\xC3\xA4\xC3\xB6");
}

TEST(Utf8, UnicodeWhiteSpace) {
  for (char32_t c : {U' ', U'\t', U'\n', char32_t{0x1C}, char32_t{0xA0}, char32_t{0x2003}, char32_t{0x3000}}) {
    EXPECT_TRUE(is_space(c)) << static_cast<unsigned>(c);
  }
  for (char32_t c : {U'a', U'_', char32_t{0x200B}}) EXPECT_FALSE(is_space(c));
}

}  // namespace
}  // namespace quorvel::utf8
