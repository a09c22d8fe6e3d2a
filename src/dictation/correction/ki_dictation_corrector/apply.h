#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dictation/correction/ki_correction_rules/memo.h"
#include "dictation/correction/ki_dictation_corrector/spellings.h"

// A reply's edits located exactly once in their segments, gated, guarded
// and applied, and the result proven as a whole; any doubt refuses the whole
// reply and nothing of it reaches the text.
namespace quorvel::ki_dictation_corrector {

struct ApplyOptions {
  // Build a suggestion for the user's review: a patch that fails its gates
  // is dropped instead of refusing the reply.
  bool review_words = false;
  std::string_view language;
  bool contextual = false;
  bool basic_only = false;
  ki_correction_rules::RuleMemo* memo = nullptr;
};

// The corrected dictation, or none.
std::optional<std::u32string> _apply_edits(std::u32string_view original, const nlohmann::ordered_json& payload,
                                           const ConfirmedSpellings& spellings, const ApplyOptions& options = {});

// (start, end) in the segment and the text that takes its place.
struct Patch {
  std::size_t start;
  std::size_t end;
  std::u32string replacement;
  bool operator==(const Patch&) const = default;
  auto operator<=>(const Patch&) const = default;
};

// The changed tokens of a long basic-mode anchor, each anchored by a
// neighbouring token where it only inserts or deletes; `start` is where
// `source` stands in its segment.
std::vector<Patch> _basic_patches(std::u32string_view source, std::u32string_view replacement, std::size_t start);

}  // namespace quorvel::ki_dictation_corrector
