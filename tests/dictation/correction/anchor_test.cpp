#include "dictation/correction/ki_dictation_corrector/anchor.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/text/utf.h"

namespace quorvel::ki_dictation_corrector {
namespace {

struct AnchorCase {
  const char* why;
  std::u32string segment;
  std::size_t start;
  std::size_t end;
  std::vector<Span> reserved;
  std::optional<Span> expected;
};

TEST(RuleAnchor, Table) {
  const std::vector<AnchorCase> cases = {
      {"a unique word", U"Ich öffne das Dokumment.", 14, 23, {}, Span{14, 23}},
      {"comma after a unique word", U"Ich glaube wirklich", 10, 10, {}, Span{4, 10}},
      {"a shorter span may begin at the insertion", U"Ich glaube das stimmt", 10, 10, {}, Span{10, 14}},
      {"comma after a repeated word", U"ja ja gut", 5, 5, {}, Span{2, 5}},
      {"repeated word, the earlier span wins", U"das und das", 8, 11, {}, Span{7, 11}},
      {"touching a reserved span", U"Ich öffne das Dokumment.", 14, 23, {{0, 14}}, Span{14, 23}},
      {"repeated word", U"das Dokumment das Dokumment.", 18, 27, {}, Span{18, 28}},
      {"sharing a character with a reserved span", U"das Dokumment das Dokumment.", 18, 27, {{27, 28}}, Span{13, 27}},
      {"inside a word", U"Hausboot", 2, 4, {}, Span{0, 8}},
      {"inside unspaced script", U"東京都", 1, 2, {}, Span{1, 2}},
      {"always ambiguous", U"a a", 1, 1, {{0, 3}}, std::nullopt},
      {"longer than the limit", std::u32string(100, U'x'), 0, 100, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(_rule_anchor(c.segment, {c.start, c.end, U""}, c.reserved), c.expected) << c.why;
  }
}

}  // namespace
}  // namespace quorvel::ki_dictation_corrector
