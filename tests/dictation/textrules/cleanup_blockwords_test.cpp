#include <gtest/gtest.h>

#include "dictation/textrules/cleanup.h"
#include "dictation/textrules/muster.h"

namespace quorvel::cleanup {
namespace {

TEST(WordBoundaries, ScriptsWithoutSpaces) {
  EXPECT_FALSE(ohne_wortgrenze(U""));
  EXPECT_FALSE(ohne_wortgrenze(U"a"));
  EXPECT_TRUE(ohne_wortgrenze(U"\u3042"));
  EXPECT_TRUE(ohne_wortgrenze(U"中"));
  EXPECT_FALSE(ohne_wortgrenze(U"한"));
  EXPECT_TRUE(ohne_wortgrenze(U"\U00020001"));
  const auto beide = wortgrenzen(U"Mist");
  EXPECT_FALSE(beide.first.empty());
  EXPECT_FALSE(beide.second.empty());
  EXPECT_EQ(wortgrenzen(U"東京"), (std::pair<std::u32string, std::u32string>{}));
  EXPECT_TRUE(wortgrenzen(U"Tokyo東京").second.empty());
  EXPECT_TRUE(wortgrenzen(U"東京Tower").first.empty());
  EXPECT_FALSE(wortgrenzen(U"東京Tower").second.empty());
}

TEST(LoneSurrogates, BecomeReplacementCharacters) {
  EXPECT_EQ(ohne_lose_surrogate(std::u32string(U"a") + char32_t(0xD83D) + U"b"), U"a\uFFFDb");
  EXPECT_EQ(ohne_lose_surrogate(U"😀"), U"😀");
  const std::u16string kaputt{u'a', char16_t(0xD83D), u'b', char16_t(0xDE00)};
  EXPECT_EQ(ohne_lose_surrogate(kaputt), (std::u16string{u'a', u'\uFFFD', u'b', u'\uFFFD'}));
  EXPECT_EQ(ohne_lose_surrogate(std::u16string(u"😀")), u"😀");
}

TEST(Blockwords, MaskAndOmit) {
  struct Case {
    std::vector<std::string> words;
    const char* mode;
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {{"mist"}, "mask", "Mistel ausmisten Mist-Ding Mist's mist2 mist_x",
       "Mistel ausmisten M***-Ding M***'s mist2 mist_x"},
      {{"mise"}, "mask", "Mise\u0301 Mise", "Mise\u0301 M***"},
      {{"mist"}, "mask", "Mist und MIST", "M*** und M***"},
      {{"ab"}, "mask", "ab", "a***"},
      {{"mist*"}, "mask", "Der Mistkäfer", "Der M***"},
      {{"mist"}, "mask", "Der Mistkäfer", "Der Mistkäfer"},
      {{"tokyo*"}, "mask", "Tokyoタワー", "T***"},
      {{"東京*"}, "mask", "東京タワー", "東***タワー"},
      {{"strasse"}, "mask", "Straße Strasse STRASSE", "S*** S*** S***"},
      {{"straße"}, "mask", "Straße Strasse STRASSE", "S*** S*** S***"},
      {{"mist"}, "omit", "Das ist Mist , oder ?", "Das ist, oder?"},
      {{"mist"}, "omit", "Hallo Mist; Welt", "Hallo; Welt"},
      {{"mist"}, "omit", "Mist ist das.", "ist das."},
      {{"mist"}, "omit", "Mist, Mist.", "."},
      {{"mist"}, "omit", "Zeile eins Mist\nZeile zwei", "Zeile eins \nZeile zwei"},
      {{"xyz"}, "omit", "Hallo ,  Welt !", "Hallo, Welt!"},
      {{"mist"}, "omit", "Mist", ""},
      {{"foo* "}, "mask", "foo* foobar", "f*** foobar"},
      {{"foo", "foo bar"}, "mask", "foo bar", "f*** bar"},
      {{"foo bar", "foo"}, "mask", "foo bar", "f***"},
      {{"a+b"}, "mask", "a+b aab", "a*** aab"},
      {{"*", "  "}, "omit", "Hallo ,  Welt", "Hallo ,  Welt"},
      {{}, "mask", "Mist", "Mist"},
      {{"mist"}, "mask", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(apply_blockwords(c.in, c.words, c.mode), c.out) << c.in;
}

}  // namespace
}  // namespace quorvel::cleanup
