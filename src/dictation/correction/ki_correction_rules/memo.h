#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "dictation/correction/ki_correction_rules/records.h"

// The rule candidates of one text, computed once per correction run: the
// gate asks about many edits of the same long segment, and every answer
// rests on the same candidate lists. One run, one thread; never shared.
namespace quorvel::ki_correction_rules {

class RuleMemo {
 public:
  const RuleEdits& spelling(std::u32string_view text, std::string_view language);
  const RuleEdits& case_edits(std::u32string_view text, std::string_view language);
  const RuleEdits& agreement(std::u32string_view text, std::string_view language);
  const RuleEdits& punctuation(std::u32string_view text, std::string_view language);

  // As matches, basic_case_matches and agreement_matches.
  bool spelling_matches(std::u32string_view text, std::size_t start, std::u32string_view source,
                        std::u32string_view replacement, std::string_view language);
  bool case_matches(std::u32string_view text, std::size_t start, std::u32string_view source,
                    std::u32string_view replacement, std::string_view language);
  bool agreement_matches(std::u32string_view text, std::size_t start, std::u32string_view source,
                         std::u32string_view replacement, std::string_view language);

 private:
  using Key = std::pair<std::u32string, std::string>;
  using Table = std::map<Key, RuleEdits, std::less<>>;
  static const RuleEdits& remembered(Table& table, std::u32string_view text, std::string_view language,
                                     RuleEdits (*rule)(std::u32string_view, std::string_view));
  Table spelling_, case_, agreement_, punctuation_;
};

}  // namespace quorvel::ki_correction_rules
