#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

#include "dictation/correction/ki_correction_rules/memo.h"
#include "dictation/correction/ki_dictation_corrector/spellings.h"

// The German rule edits join a provider's reply under the same gates. A
// provider edit always wins over a rule edit on the same characters; a reply
// of the wrong shape comes back untouched, never repaired.
namespace quorvel::ki_dictation_corrector {

struct MergeOptions {
  bool basic_only = false;
  // In the basic mode, also the comma and period rules.
  bool punctuation_rules = true;
  ki_correction_rules::RuleMemo* memo = nullptr;
};

nlohmann::ordered_json _with_rule_edits(std::u32string_view original, const nlohmann::ordered_json& payload,
                                        const ConfirmedSpellings& spellings, std::string_view language,
                                        const MergeOptions& options = {});

}  // namespace quorvel::ki_dictation_corrector
