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

}  // namespace
}  // namespace quorvel::text
