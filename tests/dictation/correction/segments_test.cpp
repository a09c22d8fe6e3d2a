#include "dictation/correction/ki_dictation_corrector/segments.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/text/chars.h"
#include "core/text/utf.h"

namespace quorvel::ki_dictation_corrector {
namespace {

std::vector<std::string> texts_of(std::u32string_view original) {
  std::vector<std::string> out;
  for (const Segment& s : _segments(original)) out.push_back(text::to_utf8(s.text));
  return out;
}

struct SegmentCase {
  std::u32string original;
  std::vector<std::string> texts;
};

TEST(Segments, CutsAtSentenceMarksAndKeepsClearGermanDates) {
  const std::vector<SegmentCase> cases = {
      {U"Am 3. Mai fahren wir los. Kommst du mit?", {"Am 3. Mai fahren wir los.", " Kommst du mit?"}},
      {U"Es war der 3. Mai. Gut.", {"Es war der 3.", " Mai.", " Gut."}},
      {U"Termine:\n3. Mai Besprechung", {"Termine:\n3. Mai Besprechung"}},
      {U"am 3.\nMai", {"am 3.", "\nMai"}},
      {U"vom 1.\u00a0Januar bis", {"vom 1.\u00a0Januar bis"}},
      {U"Treffen am 3.  Mai.", {"Treffen am 3.  Mai."}},
      {U"Treffen AM 3. MAI. Gut", {"Treffen AM 3. MAI.", " Gut"}},
      {U"am 32. Mai", {"am 32.", " Mai"}},
      {U"1.3. Mai", {"1.3.", " Mai"}},
      {U"Platz 3. Mai ist schön", {"Platz 3.", " Mai ist schön"}},
      {U"am 3.\u202fMärz", {"am 3.\u202fMärz"}},
      {U"Kamm 3. Mai", {"Kamm 3.", " Mai"}},  // the lead must be a whole word
      {U"bis zum 3. Mai", {"bis zum 3. Mai"}},
      {U"den 3. Mai", {"den 3. Mai"}},
      {U"im 3. Mai", {"im 3.", " Mai"}},
      {U"Ja.\n\t3. Mai", {"Ja.", "\n\t3. Mai"}},  // white space opening a line counts as its start
      {U"am 3.\r\nMai", {"am 3.", "\r\nMai"}},
      {U"am 3. Maier", {"am 3.", " Maier"}},
      {U"我很好。你呢？", {"我很好。你呢？"}},
      {U"Wirklich?! Ja", {"Wirklich?!", " Ja"}},
      {U"Also... gut", {"Also...", " gut"}},
      {U"Ende. ", {"Ende. "}},
      {U"3.5 Liter", {"3.5 Liter"}},
      {U"z. B. das", {"z.", " B.", " das"}},
      {U"Ja.\nNein", {"Ja.", "\nNein"}},
      {U"नमस्ते। ठीक", {"नमस्ते।", " ठीक"}},
      {U"", {""}},
  };
  for (const auto& c : cases) EXPECT_EQ(texts_of(c.original), c.texts) << text::to_utf8(c.original);
}

TEST(Segments, IdsCountFromZeroInTextOrder) {
  std::u32string original;
  for (int i = 0; i < 12; ++i) original += U"Satz. ";
  original += U"Ende";
  const auto segments = _segments(original);
  ASSERT_EQ(segments.size(), 13u);
  for (std::size_t i = 0; i < segments.size(); ++i) EXPECT_EQ(segments[i].id, "s" + std::to_string(i));
  EXPECT_EQ(_segments(original), segments);  // the same text cuts the same way
}

// Random text over characters that matter to the cut, and any other scalar.
std::u32string random_text(std::mt19937& rng) {
  static const std::u32string pool =
      U" \u00a0\u202f\n\r\t.!?。！？؟।3 1Mai am Januar März\u0301ßЖ中\u2028x";
  std::uniform_int_distribution<int> length(0, 60);
  std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
  std::uniform_int_distribution<char32_t> any(1, 0x10FFFF);
  std::uniform_int_distribution<int> coin(0, 9);
  std::u32string out;
  for (int n = length(rng); n > 0; --n) {
    char32_t c = coin(rng) == 0 ? any(rng) : pool[pick(rng)];
    if (c >= 0xD800 && c <= 0xDFFF) c = U'x';
    out += c;
  }
  return out;
}

TEST(Segments, JoinBackToAnyTextExactly) {
  std::mt19937 rng(29);
  for (int round = 0; round < 3000; ++round) {
    const std::u32string original = random_text(rng);
    const auto segments = _segments(original);
    ASSERT_FALSE(segments.empty());
    std::u32string joined;
    for (std::size_t i = 0; i < segments.size(); ++i) {
      joined += segments[i].text;
      if (i > 0) {
        ASSERT_FALSE(segments[i].text.empty());
        EXPECT_TRUE(text::is_space(segments[i].text.front()));
        EXPECT_NE(std::u32string_view(U".!?。！？؟।").find(segments[i - 1].text.back()),
                  std::u32string_view::npos);
      }
    }
    ASSERT_EQ(joined, original) << "round " << round;
  }
}

TEST(Segments, DatePositionsLieRightAfterTheDaysPoint) {
  EXPECT_EQ(_date_boundary_positions(U"Am 3. Mai und den 21. Juni"), (std::set<std::size_t>{5, 21}));
  EXPECT_TRUE(_date_boundary_positions(U"der 3. Mai").empty());
  EXPECT_TRUE(_date_boundary_positions(U"am 3.\nMai").empty());
}

}  // namespace
}  // namespace quorvel::ki_dictation_corrector
