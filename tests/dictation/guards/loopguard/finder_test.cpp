#include "dictation/guards/loopguard/finder.h"

#include "core/text/utf.h"

#include <gtest/gtest.h>

namespace quorvel::loopguard {
namespace {

std::vector<Schleife> cut(std::u32string_view t) { return _finde(t, _k_schneiden, _gleich); }
std::vector<Schleife> suspect(std::u32string_view t) { return _finde(t, _k_verdacht, _aehnlich); }

std::u32string times(std::u32string_view word, int n, std::u32string_view sep = U" ") {
  std::u32string out;
  for (int i = 0; i < n; ++i) out += (i ? std::u32string(sep) : U"") + std::u32string(word);
  return out;
}

void expect_run(const std::vector<Schleife>& runs, std::size_t laenge, std::size_t k,
                std::u32string block, std::size_t erst, std::size_t lauf) {
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].laenge, laenge);
  EXPECT_EQ(runs[0].k, k);
  EXPECT_EQ(runs[0].block, block);
  EXPECT_EQ(runs[0].erst_ende, erst);
  EXPECT_EQ(runs[0].lauf_ende, lauf);
}

TEST(Finder, TokensKeepEdgesInTheSeparators) {
  const auto [toks, trenner] = _zerlege(U"das heisst das, das heisst das");
  ASSERT_EQ(toks.size(), 6u);
  EXPECT_EQ(trenner, (std::vector<std::u32string>{U" ", U" ", U", ", U" ", U" "}));
  const auto [quoted, sep] = _zerlege(U"\u201EHallo\u201C Welt");
  ASSERT_EQ(quoted.size(), 2u);
  EXPECT_EQ(quoted[0].norm, U"hallo");
  EXPECT_EQ(quoted[0].start, 0u);
  EXPECT_EQ(quoted[0].ende, 7u);
  EXPECT_EQ(sep, std::vector<std::u32string>{U"\u201C "});
  EXPECT_TRUE(_zerlege(U"  ").first.empty());
  EXPECT_EQ(_zerlege(U"a - b").first[1].norm, U"");
}

TEST(Finder, RunsForCuttingAndSuspicion) {
  const std::u32string das = U"Und dann ist das, das, das, das, das, das, das, das, das, das";
  expect_run(cut(das), 1, 10, U"das", 17, 61);
  expect_run(suspect(das), 1, 10, U"das", 17, 61);
  const std::u32string heisst = U"das heisst das, das heisst das, das heisst das, das heisst das";
  expect_run(cut(heisst), 3, 4, U"das heisst das", 15, 62);
  expect_run(suspect(heisst), 3, 4, U"das heisst das", 15, 62);
  expect_run(suspect(U"das heisst das, das heisst das"), 3, 2, U"das heisst das", 15, 30);
  EXPECT_TRUE(cut(U"das heisst das, das heisst das").empty());
  EXPECT_TRUE(suspect(U"das heisst das. das heisst das").empty());
  expect_run(suspect(U"nein nein nein nein"), 1, 4, U"nein", 4, 19);
  EXPECT_TRUE(cut(U"nein nein nein nein").empty());
  EXPECT_EQ(cut(times(U"nein", 6)).at(0).k, 6u);
  EXPECT_TRUE(suspect(U"sehr, sehr, sehr").empty());
  expect_run(suspect(U"ich glaube ich glaube"), 2, 2, U"ich glaube", 10, 21);
  EXPECT_TRUE(cut(U"ich glaube ich glaube").empty());
}

TEST(Finder, NumbersAndMeasuresAreMeant) {
  EXPECT_EQ(cut(times(U"cm", 6)).at(0).block, U"cm");
  EXPECT_TRUE(cut(U"30 cm, 30 cm, 30 cm, 30 cm").empty());
  EXPECT_TRUE(suspect(times(U"null null sieben", 4)).empty());
  EXPECT_TRUE(_ist_zahl(U"2,5"));
  EXPECT_TRUE(_ist_zahl(U"3.14"));
  EXPECT_FALSE(_ist_zahl(U"1.000.000"));
  EXPECT_TRUE(_ist_zahl(U"zwölf"));
  const auto block = [](std::u32string t) { return _zerlege(t).first; };
  EXPECT_TRUE(_nur_zahlen(block(U"12h 16khz 100% 3/4")));
  EXPECT_TRUE(_nur_zahlen(block(U"5 km/h")));
  EXPECT_FALSE(_nur_zahlen(block(U"cm cm")));
  EXPECT_FALSE(_nur_zahlen(block(U"5 äpfel")));
}

TEST(Finder, TolerantComparisonForSuspicionOnly) {
  const auto runs = suspect(U"Schleife Schleifen Schleife Schleife");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].k, 4u);
  EXPECT_EQ(runs[0].block, U"schleife");
  EXPECT_TRUE(cut(U"Schleife Schleifen Schleife Schleife").empty());
  const std::pair<const char*, const char*> similar[] = {{"schleife", "schleifen"}, {"schleifen", "schleife"},
                                                         {"abcdef", "abcxef"}, {"xy", "xy"}};
  for (auto [a, b] : similar) EXPECT_TRUE(_aehnlich(text::from_utf8(a), text::from_utf8(b))) << a;
  const std::pair<const char*, const char*> different[] = {{"das", "dass"}, {"abcdef", "abxyef"},
                                                           {"abcdef", "bacdef"}, {"abcde", "abcdefg"}};
  for (auto [a, b] : different) EXPECT_FALSE(_aehnlich(text::from_utf8(a), text::from_utf8(b))) << a;
}

TEST(Finder, RunsEndAtSentenceEndsAndLoneEdges) {
  const auto two = cut(times(U"das", 6) + U" und " + times(U"dies", 6));
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].block, U"das");
  EXPECT_EQ(two[1].block, U"dies");
  EXPECT_TRUE(suspect(times(U"das ,", 8)).empty());
  EXPECT_TRUE(cut(U"ja, ja, ja. ja, ja, ja").empty());
  EXPECT_TRUE(suspect(U"ja, ja, ja. ja, ja, ja").empty());
  EXPECT_FALSE(_k_schneiden(13));
  EXPECT_FALSE(_k_verdacht(13));
  EXPECT_EQ(_k_schneiden(12), 3u);
  EXPECT_EQ(_k_verdacht(1), 4u);
  EXPECT_TRUE(cut(U"").empty());
}

}  // namespace
}  // namespace quorvel::loopguard
