#include "dictation/correction/ki_dictation_corrector/block_matcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/utf.h"

namespace quorvel::ki_dictation_corrector {
namespace {

struct Golden {
  std::u32string a;
  std::u32string b;
  const char* char_opcodes;
  double char_ratio;
  const char* word_opcodes;
};

// Cases written by tools/make_block_matcher_golden.py with the reference
// matcher of the system Python.
const std::vector<Golden> GOLDEN = {
#include "block_matcher_golden.inc"
};

std::string encoded(const std::vector<Opcode>& codes) {
  std::string out;
  for (const auto& c : codes) {
    if (!out.empty()) out += ' ';
    out += "ERDI"[static_cast<int>(c.tag)];
    out += std::to_string(c.a_begin) + "," + std::to_string(c.a_end) + "," + std::to_string(c.b_begin) + "," +
           std::to_string(c.b_end);
  }
  return out;
}

std::vector<std::u32string> words(const std::u32string& text) {
  std::vector<std::u32string> parts{U""};
  for (const char32_t c : text) {
    if (c == U' ') {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

TEST(BlockMatcher, AgreesWithTheReferenceMatcher) {
  ASSERT_GT(GOLDEN.size(), 60u);
  for (const auto& g : GOLDEN) {
    const std::string shown = text::to_utf8(g.a) + " | " + text::to_utf8(g.b);
    EXPECT_EQ(encoded(opcodes(g.a, g.b)), g.char_opcodes) << shown;
    EXPECT_EQ(ratio(g.a, g.b), g.char_ratio) << shown;
    EXPECT_EQ(encoded(opcodes(words(g.a), words(g.b))), g.word_opcodes) << shown;
  }
}

}  // namespace
}  // namespace quorvel::ki_dictation_corrector
