#include "dictation/guards/loopguard/falten.h"

#include <gtest/gtest.h>

namespace quorvel::loopguard {
namespace {

using Lines = std::vector<std::string>;

TEST(Falten, FoldsLoopsToTheirFirstOccurrence) {
  struct Case {
    std::u32string text;
    std::u32string folded;
    Lines lines;
  };
  const Case cases[] = {
      {U"Und dann ist das, das, das, das, das, das, das, das, das, das", U"Und dann ist das", {"1x10 \"das\""}},
      {U"Und dann ist das, das, das, das, das, das, das, das, das, das, aber ich war weg",
       U"Und dann ist das, aber ich war weg", {"1x10 \"das\""}},
      {U"das heisst das, das heisst das, das heisst das, das heisst das", U"das heisst das",
       {"3x4 \"das heisst das\""}},
      {U"das das das das das das und dies dies dies dies dies dies", U"das und dies",
       {"1x6 \"das\"", "1x6 \"dies\""}},
      {U"sehr sehr sehr sehr sehr sehr gut", U"sehr gut", {"1x6 \"sehr\""}},
      {U"  nein nein  nein nein ", U"  nein nein  nein nein ", {}},
      {U"Ja  ja ja ja ja ja ja.  Gut", U"Ja. Gut", {"1x7 \"ja\""}},
  };
  for (const Case& c : cases) EXPECT_EQ(falte(c.text), std::make_pair(c.folded, c.lines));
}

TEST(Falten, FoldKeepsTheSentenceEndTheLoopStoodBefore) {
  EXPECT_EQ(falte(U"Ich war da, da, da, da, da, da. Dann ging ich.").first, U"Ich war da. Dann ging ich.");
  EXPECT_EQ(falte(U"Wer war da, da, da, da, da, da?").first, U"Wer war da?");
}

TEST(Falten, LoopMeasureCountsTheCutCharacters) {
  EXPECT_EQ(schleifenmass(U"Und dann ist das, das, das, das, das, das, das, das, das, das"), 44u);
  EXPECT_EQ(schleifenmass(U"das heisst das, das heisst das, das heisst das, das heisst das"), 47u);
  EXPECT_EQ(schleifenmass(U"nein nein nein nein"), 0u);
  EXPECT_EQ(schleifenmass(U"   "), 0u);
}

TEST(Falten, SuspicionIsAggressiveOnShortWindows) {
  const std::u32string syllable40(40, U'x');
  std::u32string la40;
  for (int i = 0; i < 20; ++i) la40 += U"la";
  std::u32string la23 = la40.substr(0, 23);
  std::u32string long_text;
  while (long_text.size() <= 1200) long_text += U"Heute scheint die Sonne und wir gehen wieder alle zusammen spazieren. ";
  EXPECT_TRUE(verdacht(U"Und dann ist das, das, das, das, das, das, das, das, das, das"));
  EXPECT_TRUE(verdacht(U"nein nein nein nein"));
  EXPECT_TRUE(verdacht(U"ich glaube ich glaube"));
  EXPECT_FALSE(verdacht(long_text + U"ich glaube ich glaube"));
  EXPECT_TRUE(verdacht(long_text + U"so so so so so so"));
  EXPECT_FALSE(verdacht(U"sehr, sehr, sehr"));
  EXPECT_TRUE(verdacht(la40));
  EXPECT_NEAR(kompressionsrate(la40), 40.0 / 13.0, 1e-12);
  EXPECT_FALSE(verdacht(la23));
  EXPECT_FALSE(verdacht(U"Heute scheint die Sonne und wir gehen spazieren."));
  EXPECT_FALSE(verdacht(U"  "));
  EXPECT_EQ(kompressionsrate(U""), 0.0);
  EXPECT_NEAR(kompressionsrate(U"abc"), 3.0 / 11.0, 1e-12);
  EXPECT_EQ(kompressionsrate(std::u32string{char32_t{0xD800}}), 1.0 / 9.0);  // "?" compressed
}

TEST(Falten, SeamFoldingCutsOnlyTheStartOfTheNewPiece) {
  struct Case {
    std::u32string vorher, neu, expected;
    bool folded;
  };
  const Case cases[] = {
      {U"und das heisst das", U"das heisst das, wir gehen", U"wir gehen", true},
      {U"und das heisst das", U"Das heisst das. Wir gehen", U"Wir gehen", true},
      {U"und das heisst das", U"das heisst, das wir gehen", U"wir gehen", true},
      {U"und das heisst das", U"das. heisst das wir gehen", U"das. heisst das wir gehen", false},
      {U"und das heisst das", U"heisst das wir", U"wir", true},
      {U"und das heisst das", U"das heisst das", U"", true},
      {U"und das heisst das", U"das das wir", U"das das wir", false},
      {U"das heisst das.  ", U"das heisst das wir", U"das heisst das wir", false},
      {U"wer war das?", U"wer war das", U"wer war das", false},
      {U"", U"das heisst", U"das heisst", false},
      {U"und das", U"   ", U"   ", false},
      {U"wir fahren 30 km", U"30 km weiter", U"30 km weiter", false},
      {U"wir gehen - los", U"gehen - los jetzt", U"gehen - los jetzt", false},
  };
  for (const Case& c : cases) {
    const auto [text, lines] = falte_naht(c.vorher, c.neu);
    EXPECT_EQ(text, c.expected);
    EXPECT_EQ(lines.empty(), !c.folded);
  }
  EXPECT_EQ(falte_naht(U"und das heisst das", U"das heisst das, wir").second, Lines{"naht 3x \"das heisst das\""});
  EXPECT_EQ(falte_naht(U"und das heisst das", U"heisst das wir").second, Lines{"naht 2x \"heisst das\""});
}

TEST(Falten, Utf8Boundary) {
  EXPECT_EQ(falte(std::string("Grüße, Grüße, Grüße, Grüße, Grüße, Grüße")).first, "Grüße");
  EXPECT_EQ(schleifenmass(std::string("ä ä ä ä ä ä")), 10u);
}

}  // namespace
}  // namespace quorvel::loopguard
