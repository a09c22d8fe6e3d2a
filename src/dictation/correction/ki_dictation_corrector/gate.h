#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "dictation/correction/ki_correction_rules/memo.h"
#include "dictation/correction/ki_dictation_corrector/spellings.h"

// Whether one located edit may change the dictation without the user
// looking at it: only rule-proven changes, exact confirmed spellings, German
// spelling candidates and pure spacing, comma and full-stop edits pass.
namespace quorvel::ki_dictation_corrector {

struct SafeEditOptions {
  std::string_view language;
  // The whole dictation and the edit's index in it; both or neither.
  std::optional<std::u32string_view> rule_context;
  std::optional<std::size_t> rule_start;
  bool basic_only = false;
  // The run's rule candidates; none: computed for this call alone.
  ki_correction_rules::RuleMemo* memo = nullptr;
};

bool _safe_edit(std::u32string_view segment, std::size_t start, std::u32string_view source,
                std::u32string_view replacement, const ConfirmedSpellings& spellings,
                const SafeEditOptions& options = {});

}  // namespace quorvel::ki_dictation_corrector
