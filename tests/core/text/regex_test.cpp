#include "core/text/regex.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace quorvel::text {
namespace {

std::u32string word_pattern() { return std::u32string(WORD) + U"+"; }

TEST(Regex, WordClassCoversEveryScriptButNotMarks) {
  const Regex word(word_pattern());
  const auto all = word.find_all(U"Grüße, 東京 x_1 — ok");
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].str(), U"Grüße");
  EXPECT_EQ(all[1].str(), U"東京");
  EXPECT_EQ(all[2].str(), U"x_1");
  EXPECT_EQ(all[3].start(), 16u);  // positions count code points
}

TEST(Regex, CaselessNeverMatchesEszettWithSs) {
  const Regex strasse(U"straße", {.caseless = true});
  EXPECT_TRUE(strasse.search(U"STRAẞE"));
  EXPECT_TRUE(strasse.search(U"Straße"));
  EXPECT_FALSE(strasse.search(U"STRASSE"));
  EXPECT_FALSE(Regex(U"ss", {.caseless = true}).search(U"ß"));
}

TEST(Regex, MatchSearchAndFullmatchAnchorDifferently) {
  const Regex digits(U"\\d+");
  EXPECT_FALSE(digits.match(U"a12"));
  EXPECT_EQ(digits.match(U"a12", 1)->str(), U"12");
  EXPECT_EQ(digits.search(U"a12b")->start(), 1u);
  EXPECT_FALSE(digits.fullmatch(U"12b"));
  EXPECT_TRUE(digits.fullmatch(U"12"));
  // Look-behind sees the text before the start position.
  EXPECT_FALSE(Regex(U"(?<!a)1").search(U"a1", 1));
}

TEST(Regex, EmptyMatchesArePlacedAsPythonPlacesThem) {
  const Regex xs(U"x*");
  EXPECT_EQ(xs.substitute(U"abxd", U"-"), U"-a-b--d-");
  const std::vector<std::u32string> parts = xs.split(U"axb");
  EXPECT_EQ(parts, (std::vector<std::u32string>{U"", U"a", U"", U"b", U""}));
}

TEST(Regex, SubstituteExpandsGroupsAndCounts) {
  const Regex pair(U"(a)(\\d)?");
  EXPECT_EQ(Regex(U"(a)(b)?").substitute(U"ab a", U"[\\2\\1\\g<1>\\\\]"), U"[baa\\] [aa\\]");
  EXPECT_EQ(Regex(U"a").substitute(U"aaa", U"b", 2), U"bba");
  EXPECT_EQ(Regex(U"\\d").substitute(U"a1b2", [](const Match& m) {
              return std::u32string(U"<") + std::u32string(m.str()) + U">";
            }),
            U"a<1>b<2>");
  EXPECT_EQ(pair.group_count(), 2u);
}

TEST(Regex, SplitKeepsGroupsAndHonoursMaxSplit) {
  EXPECT_EQ(Regex(U"(,)").split(U"a,b,c"),
            (std::vector<std::u32string>{U"a", U",", U"b", U",", U"c"}));
  EXPECT_EQ(Regex(U",").split(U"a,b,c", 1), (std::vector<std::u32string>{U"a", U"b,c"}));
}

TEST(Regex, LongSubjectsBeyondTheJitStackStillMatch) {
  // Repeated groups over a long run exhaust the JIT's stack; the match must
  // still come back instead of failing the caller's text stage.
  std::u32string many;
  for (int i = 0; i < 20000; ++i) many += U", ";
  Regex repeated(U"(?:(, ))+$");
  auto found = repeated.search(many);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->start(), 0u);
  EXPECT_EQ(repeated.substitute(many, U""), U"");
}

TEST(Regex, BadPatternIsAnError) { EXPECT_THROW(Regex(U"(a"), RegexError); }

TEST(Regex, InvalidCodePointsInTheSubjectDoNotFail) {
  const std::u32string subject{U'a', char32_t{0xD800}, U'b'};
  EXPECT_EQ(Regex(U"b").search(subject)->start(), 2u);
}

TEST(Regex, CachedGivesOneObjectAndServesManyThreads) {
  const Regex& a = Regex::cached(U"\\d+");
  EXPECT_EQ(&a, &Regex::cached(U"\\d+"));
  EXPECT_NE(&a, &Regex::cached(U"\\d+", {.caseless = true}));
  std::vector<std::jthread> threads;
  std::vector<int> found(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) found[t] += static_cast<int>(a.find_all(U"1 22 333").size());
    });
  }
  threads.clear();
  for (int n : found) EXPECT_EQ(n, 600);
}

TEST(Regex, PerlPatternGivesPythonClassesTheKernelMeaning) {
  // \w leaves combining marks out, \b sits between WORD and not-WORD.
  const Regex word(perl_pattern(U"\\b\\w+\\b"));
  const auto all = word.find_all(U"e\u0301t_2 ok");
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].str(), U"e");
  EXPECT_EQ(all[1].str(), U"t_2");
  EXPECT_TRUE(Regex(perl_pattern(U"^\\s+$")).match(U"\x1c\u00a0\u3000"));
  EXPECT_FALSE(Regex(perl_pattern(U"\\S")).search(U" \x1f"));
  // Inside a class \w and \s add their members; \uXXXX names a character.
  const Regex inside(perl_pattern(U"(?<![\\w.])x[\\s\\u00a0]+\\u00e4\\B"));
  EXPECT_TRUE(inside.search(U"-x \u00e4\u00e4"));
  EXPECT_FALSE(inside.search(U".x \u00e4\u00e4"));
  EXPECT_FALSE(inside.search(U"\u00e4x \u00e4\u00e4"));
  EXPECT_FALSE(inside.search(U"-x \u00e4"));  // \B needs a word after it
  EXPECT_EQ(perl_pattern(U"[]\\w]\\\\w"), U"[]\\p{L}\\p{N}_]\\\\w");  // ] opens, \\ is literal
  EXPECT_THROW(perl_pattern(U"[\\W]"), RegexError);
}

TEST(Regex, AMatchThatHitsItsLimitThrows) {
  const std::u32string runaway = U"(a|aa)+$";
  const std::u32string subject(22, U'a');
  EXPECT_TRUE(Regex(runaway).search(subject + U"b") == std::nullopt);
  EXPECT_THROW(Regex(runaway, {.match_limit = 1000}).search(subject + U"b"), RegexError);
  EXPECT_TRUE(Regex(runaway, {.match_limit = 1000}).search(U"aaa"));
}

}  // namespace
}  // namespace quorvel::text
