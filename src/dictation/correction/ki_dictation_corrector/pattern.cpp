#include "dictation/correction/ki_dictation_corrector/pattern.h"

namespace quorvel::ki_dictation_corrector {
namespace {

// Far above what a dictation of some thousand words needs with these
// patterns, far below what would stall a dictation.
constexpr std::uint32_t MATCH_LIMIT = 5'000'000;
constexpr std::uint32_t DEPTH_LIMIT = 100'000;

text::RegexOptions bounded(bool caseless) {
  return {.caseless = caseless, .multiline = false, .dotall = false, .extended = false,
          .match_limit = MATCH_LIMIT, .depth_limit = DEPTH_LIMIT};
}

}  // namespace

text::Regex compile(std::u32string_view rule_text, bool caseless) {
  return text::Regex(text::perl_pattern(rule_text), bounded(caseless));
}

}  // namespace quorvel::ki_dictation_corrector
