#include "dictation/correction/ki_dictation_corrector/spellings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/utf.h"

namespace quorvel::ki_dictation_corrector {
namespace {

struct PreservedCase {
  std::u32string original;
  std::u32string corrected;
  ConfirmedSpellings spellings;
  bool preserved;
};

TEST(ConfirmedSpellings, Preserved) {
  const ConfirmedSpellings miro{{U"Miro", U"Mirow"}};
  const ConfirmedSpellings same{{U"Kalo", U"Kalo"}};
  const std::vector<PreservedCase> cases = {
      {U"egal", U"ganz anders", {}, true},
      {U"Kalo kommt", U"Kalo kommt.", same, true},
      {U"Kalo kommt", U"Kalos kommt", same, false},
      {U"Kalo kommt", U"Kalo kommt, Kalo", same, false},
      {U"Miro kommt", U"Mirow kommt", miro, true},
      {U"Miro kommt", U"Miro kommt", miro, false},
      {U"Miro kommt", U"Mirow kommt Mirow", miro, false},
      // A closed quotation keeps its heard form as spoken.
      {U"Er sagte „Miro“ und Miro kam", U"Er sagte „Miro“ und Mirow kam", miro, true},
      {U"Er sagte „Miro“ und Miro kam", U"Er sagte „Mirow“ und Mirow kam", miro, false},
      // Unclear quoting: every heard form must be converted.
      {U"Er sagte „Miro und Miro kam", U"Er sagte „Mirow und Mirow kam", miro, true},
      {U"Er sagte „Miro und Miro kam", U"Er sagte „Miro und Mirow kam", miro, false},
      // The heard form inside the written phrase does not count.
      {U"Anna Lena kommt", U"Anna Lena kommt", {{U"Lena", U"Anna Lena"}}, true},
      // Part of a longer word, or other letter case, is no occurrence.
      {U"Miro kommt", U"Mirowski kommt", miro, false},
      {U"Miro kommt", U"MIROW kommt", miro, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(_confirmed_spellings_preserved(c.original, c.corrected, c.spellings), c.preserved)
        << text::to_utf8(c.original) << " -> " << text::to_utf8(c.corrected);
  }
}

TEST(ConfirmedSpellings, ClosedQuotes) {
  EXPECT_EQ(_closed_quotes_for_personal_spellings(U"Er sagte „Hallo“ und 'ja' ok"),
            (std::vector<Span>{{9, 16}, {21, 25}}));
  EXPECT_FALSE(_closed_quotes_for_personal_spellings(U"o'clock 'x'"));
  EXPECT_EQ(_closed_quotes_for_personal_spellings(U""), std::vector<Span>{});
}

struct CompletesCase {
  std::u32string segment;
  std::size_t start;
  std::u32string source;
  std::u32string replacement;
  bool completes;
};

TEST(ConfirmedSpellings, CompletesAnApprovedPhrase) {
  const ConfirmedSpellings spellings{{U"sehr sehr gut", U"sehr, sehr gut"}};
  const std::u32string segment = U"Das ist sehr sehr gut";
  const std::vector<CompletesCase> cases = {
      {segment, 8, U"sehr", U"sehr,", true},
      {segment, 8, U"sehr sehr gut", U"sehr, sehr gut", true},
      {segment, 12, U"", U",", true},
      {segment, 8, U"sehr", U"sehr;", false},
      {segment, 4, U"ist sehr", U"ist sehr,", false},
      {segment, 13, U"sehr gut", U"sehr, gut", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(_completes_confirmed_spelling(c.segment, c.start, c.source, c.replacement, spellings), c.completes)
        << c.start << " " << text::to_utf8(c.replacement);
  }
  EXPECT_FALSE(_completes_confirmed_spelling(segment, 8, U"sehr", U"sehr,", {}));
}

}  // namespace
}  // namespace quorvel::ki_dictation_corrector
