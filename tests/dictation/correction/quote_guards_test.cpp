#include "dictation/correction/ki_dictation_corrector/quote_guards.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/utf.h"

namespace quorvel::ki_dictation_corrector {
namespace {

struct SpanCase {
  std::u32string segment;
  std::size_t start;
  std::size_t end;
  bool unsafe;
};

TEST(QuoteGuards, QuotedSpans) {
  const std::u32string hallo = U"Er sagte „Hallo“ und ging.";
  const std::vector<SpanCase> cases = {
      {hallo, 3, 5, false},
      {hallo, 9, 9, false},
      {hallo, 16, 16, false},
      {hallo, 10, 15, true},
      {hallo, 8, 10, true},
      {U"Er sagte „Hallo und ging.", 3, 5, true},
      {U"Er sagte »Hallo« und ging.", 3, 5, true},
      {U"I don’t know", 0, 1, true},
      {U"I don't know", 0, 1, false},
      {U"I don't know", 8, 12, false},
      {U"I don't know", 2, 7, true},
      {U"She said 'go home' now", 0, 3, false},
      {U"She said 'go home' now", 10, 12, true},
      {U"say 'don't' now", 0, 3, false},
      {U"the students' books", 0, 3, false},
      {U"the students' books", 4, 12, true},
      {U"'hello' and the students' books", 0, 1, true},
      {U"x'y z", 4, 5, true},
      {U"l'homme est là", 10, 14, false},
      {U"", 0, 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(_quote_span_is_unsafe(c.segment, c.start, c.end), c.unsafe)
        << text::to_utf8(c.segment) << " " << c.start << "-" << c.end;
  }
  EXPECT_TRUE(_quote_span_is_unsafe(U"x'y z", 4, 5, {.strict_ascii = true}));
}

TEST(QuoteGuards, ClosedQuotationsAreCollected) {
  std::vector<Span> closed;
  const std::u32string text = U"Er sagte „Hallo“ und 'ja' ok";
  EXPECT_FALSE(_quote_span_is_unsafe(text, text.size(), text.size(), {.strict_ascii = true, .closed_quote_spans = &closed}));
  EXPECT_EQ(closed, (std::vector<Span>{{9, 16}, {21, 25}}));
  closed.clear();
  EXPECT_TRUE(_quote_span_is_unsafe(U"o'clock 'x'", 11, 11, {.strict_ascii = true, .closed_quote_spans = &closed}));
  EXPECT_TRUE(closed.empty());
}

struct PairCase {
  std::u32string original;
  std::u32string revised;
  bool collides;
};

TEST(QuoteGuards, TerminalCollisions) {
  const std::vector<PairCase> cases = {
      {U"Ja.", U"Ja..", true},    {U"Ja!", U"Ja!.", true},    {U"a, b", U"a, , b", true},
      {U"Was?", U"Was? .", true}, {U"Ja?!", U"Ja ?!", false}, {U"Ja. Gut", U"Ja, gut", false},
      {U"Ja...", U"Ja..", false},
  };
  for (const auto& c : cases) EXPECT_EQ(_adds_terminal_collision(c.original, c.revised), c.collides) << text::to_utf8(c.revised);
}

TEST(QuoteGuards, DanglingGermanPeriod) {
  const std::u32string open = U"Wollen wir spielen oder";
  EXPECT_TRUE(_adds_dangling_german_period(open, U"Wollen wir spielen oder.", "de"));
  EXPECT_TRUE(_adds_dangling_german_period(open + U" ", U"Wollen wir spielen oder. ", "de-AT"));
  EXPECT_FALSE(_adds_dangling_german_period(open, U"Wollen wir spielen oder nicht.", "de"));
  EXPECT_FALSE(_adds_dangling_german_period(open, U"Wollen wir spielen oder?", "de"));
  EXPECT_FALSE(_adds_dangling_german_period(open, U"Wollen wir spielen oder!", "de"));
  EXPECT_FALSE(_adds_dangling_german_period(open, U"Wollen wir spielen oder.", "en"));
  for (const std::u32string original : {U"Ist das so oder?", U"Gut oder!", U"Gut oder.", U"Gut oder？", U"  ", U""}) {
    EXPECT_FALSE(_adds_dangling_german_period(original, original + U".", "de")) << text::to_utf8(original);
  }
}

struct SeamCase {
  std::u32string segment;
  std::size_t start;
  std::size_t end;
  std::u32string source;
  std::u32string replacement;
  bool duplicates;
};

TEST(QuoteGuards, PunctuationAtTheSeam) {
  const std::vector<SeamCase> cases = {
      {U"Hallo. Welt", 0, 5, U"Hallo", U"Hallo", false},
      {U"Hallo. Welt", 0, 5, U"Hallo", U"Hallo.", true},
      {U"a b", 0, 1, U"a", U"a..", true},
      {U"a b", 0, 1, U"a", U"a.", false},
      {U"Ja, gut", 3, 3, U"", U",", true},
      {U"Ja , gut", 2, 3, U" ", U", ", true},
      {U"Ja gut, danke", 2, 6, U" gut", U", gut", false},
      {U"Was. Nun", 3, 4, U".", U"?", false},
      {U"Ja... gut", 0, 2, U"Ja", U"Ja......", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(_duplicates_punctuation_at_edit(c.segment, c.start, c.end, c.source, c.replacement), c.duplicates)
        << text::to_utf8(c.segment) << " -> " << text::to_utf8(c.replacement);
  }
}

struct EmphasisCase {
  std::u32string segment;
  std::size_t start;
  std::u32string source;
  std::u32string replacement;
  bool changes;
};

TEST(QuoteGuards, EmphasisRepetition) {
  const std::u32string sehr = U"Das ist sehr sehr gut";
  const std::vector<EmphasisCase> cases = {
      {sehr, 8, U"sehr", U"sehr,", true},
      {sehr, 13, U"sehr", U", sehr", true},
      {sehr, 8, U"sehr sehr", U"sehr, sehr", true},
      {sehr, 0, U"Das", U"Das,", false},
      {sehr, 17, U" gut", U", gut", false},
      {U"SEHR sehr gut", 0, U"SEHR", U"SEHR,", true},
      {U"noch noch noch", 9, U" noch", U", noch", true},
      {U"Das das ist", 0, U"Das", U"Das,", false},
      {U"weitere weiteren", 0, U"weitere", U"weitere,", false},
      {U"sehr\nsehr gut", 0, U"sehr", U"sehr,", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(_changes_emphasis_repetition(c.segment, c.start, c.source, c.replacement), c.changes)
        << text::to_utf8(c.segment) << " -> " << text::to_utf8(c.replacement);
  }
}

}  // namespace
}  // namespace quorvel::ki_dictation_corrector
