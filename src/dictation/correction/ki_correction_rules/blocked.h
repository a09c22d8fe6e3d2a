#pragma once

#include <string_view>

// Texts where a capitalised word may be a literal - a name, a title, a
// label, a path, a printed inscription - keep every German rule away.
namespace quorvel::ki_correction_rules {

struct BlockedOptions {
  // The manual review may touch a text that merely says "Pfad".
  bool contextual_review = false;
};

// Technical text, a named group, or a naming or title word anywhere.
bool blocked_context(std::u32string_view text, BlockedOptions options = {});

// As blocked_context for case edits, except where the text asks what
// something is called or names a word and a version as plain objects.
bool blocked_case_context(std::u32string_view text);

// A reported inscription ("Auf dem Schild steht Ausgang"); callers pass the
// one sentence it may protect.
bool blocked_printed_context(std::u32string_view sentence);

}  // namespace quorvel::ki_correction_rules
