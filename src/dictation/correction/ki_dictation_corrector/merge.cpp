#include "dictation/correction/ki_dictation_corrector/merge.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/text/utf.h"
#include "dictation/correction/ki_dictation_corrector/anchor.h"
#include "dictation/correction/ki_dictation_corrector/contract.h"
#include "dictation/correction/ki_dictation_corrector/gate.h"
#include "dictation/correction/ki_dictation_corrector/quote_guards.h"
#include "dictation/correction/ki_dictation_corrector/segments.h"

namespace quorvel::ki_dictation_corrector {
namespace {

using ojson = nlohmann::ordered_json;
namespace rules = ki_correction_rules;

bool well_formed(const ojson& payload) {
  return payload.is_object() && payload.size() == 2 && payload.contains("complete") && payload.contains("edits") &&
         payload["complete"].is_boolean() && payload["complete"].get<bool>() && payload["edits"].is_array();
}

// Where a provider edit of this segment stands (its source's first
// occurrence), or none when it names another segment, is malformed, is a
// basic-mode placeholder, or its source is missing.
std::optional<Span> provider_span(const ojson& edit, const std::string& id, std::u32string_view segment,
                                  bool basic_only) {
  if (!edit.is_object() || !edit.contains("segment_id") || !edit.contains("source")) return std::nullopt;
  const ojson& source = edit["source"];
  if (edit["segment_id"] != id || !source.is_string() || source.get_ref<const std::string&>().empty()) {
    return std::nullopt;
  }
  if (basic_only && edit.contains("replacement") && edit["replacement"] == source) return std::nullopt;
  const std::u32string text = text::from_utf8(source.get_ref<const std::string&>());
  const std::size_t at = segment.find(text);
  if (at == std::u32string_view::npos) return std::nullopt;
  return Span{at, at + text.size()};
}

}  // namespace

ojson _with_rule_edits(std::u32string_view original, const ojson& payload, const ConfirmedSpellings& spellings,
                       std::string_view language, const MergeOptions& options) {
  if (!well_formed(payload)) return payload;
  rules::RuleMemo own_memo;
  rules::RuleMemo& memo = options.memo ? *options.memo : own_memo;
  const ojson& edits = payload["edits"];
  ojson additions = ojson::array();
  std::size_t offset = 0;
  for (const Segment& s : _segments(original)) {
    const std::u32string_view segment = s.text;
    rules::RuleEdits found = memo.spelling(segment, language);
    if (options.basic_only) {
      for (const auto* more : {&memo.agreement(segment, language), &memo.case_edits(segment, language)}) {
        found.insert(found.end(), more->begin(), more->end());
      }
      if (options.punctuation_rules) {
        const auto& punctuation = memo.punctuation(segment, language);
        found.insert(found.end(), punctuation.begin(), punctuation.end());
      }
    }
    // Provider spans: what blocks a rule edit, and, in the basic mode, what
    // its anchor may not overlap.
    std::vector<Span> taken;
    for (const ojson& edit : edits) {
      if (auto span = provider_span(edit, s.id, segment, options.basic_only)) taken.push_back(*span);
    }
    std::vector<Span> reserved = options.basic_only ? taken : std::vector<Span>{};
    for (const rules::RuleEdit& rule : found) {
      const std::u32string_view source = segment.substr(rule.start, rule.end - rule.start);
      const std::size_t global_start = offset + rule.start;
      if (_quote_span_is_unsafe(original, global_start, offset + rule.end)) continue;
      if (!_safe_edit(segment, rule.start, source, rule.replacement, spellings,
                      {.language = language,
                       .rule_context = original,
                       .rule_start = global_start,
                       .basic_only = options.basic_only,
                       .memo = &memo})) {
        continue;
      }
      if (std::any_of(taken.begin(), taken.end(),
                      [&](const Span& t) { return _intersects(rule.start, rule.end, t.first, t.second); })) {
        continue;
      }
      std::u32string added_source(source);
      std::u32string added_replacement = rule.replacement;
      if (options.basic_only) {
        const auto anchor = _rule_anchor(segment, rule, reserved);
        if (!anchor || edits.size() + additions.size() >= MAX_EDITS) continue;
        added_source = segment.substr(anchor->first, anchor->second - anchor->first);
        added_replacement = std::u32string(segment.substr(anchor->first, rule.start - anchor->first)) +
                            rule.replacement + std::u32string(segment.substr(rule.end, anchor->second - rule.end));
        reserved.push_back(*anchor);
      }
      additions.push_back({{"segment_id", s.id},
                           {"source", text::to_utf8(added_source)},
                           {"replacement", text::to_utf8(added_replacement)}});
    }
    offset += segment.size();
  }
  ojson merged = {{"complete", true}, {"edits", edits}};
  for (auto& added : additions) merged["edits"].push_back(std::move(added));
  return merged;
}

}  // namespace quorvel::ki_dictation_corrector
