#include "dictation/correction/ki_dictation_corrector/apply.h"

#include <algorithm>
#include <map>

#include "core/text/chars.h"
#include "dictation/correction/ki_dictation_corrector/block_matcher.h"
#include "dictation/correction/ki_dictation_corrector/contract.h"
#include "dictation/correction/ki_dictation_corrector/gate.h"
#include "dictation/correction/ki_dictation_corrector/quote_guards.h"
#include "dictation/correction/ki_dictation_corrector/review.h"
#include "dictation/correction/ki_dictation_corrector/segments.h"
#include "dictation/correction/ki_dictation_corrector/tokens.h"

namespace quorvel::ki_dictation_corrector {
namespace {

struct Token {
  std::size_t begin;
  std::size_t end;
};

// A run of letters, numbers and "_", or one other character.
std::vector<Token> patch_tokens(std::u32string_view text) {
  std::vector<Token> tokens;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t j = i + 1;
    if (text::is_word(text[i])) {
      while (j < text.size() && text::is_word(text[j])) ++j;
    }
    tokens.push_back({i, j});
    i = j;
  }
  return tokens;
}

std::vector<std::u32string> token_texts(std::u32string_view text, const std::vector<Token>& tokens) {
  std::vector<std::u32string> texts;
  for (const Token& t : tokens) texts.emplace_back(text.substr(t.begin, t.end - t.begin));
  return texts;
}

// Where the edit's source stands: the indexed non-overlapping occurrence,
// or the one and only occurrence (overlapping ones count).
std::optional<std::size_t> locate(std::u32string_view segment, const ReplyEdit& edit) {
  const std::u32string_view source = edit.source;
  if (edit.occurrence.is_null()) {
    const std::size_t first = segment.find(source);
    if (first == std::u32string_view::npos || segment.find(source, first + 1) != std::u32string_view::npos) {
      return std::nullopt;
    }
    return first;
  }
  // A boolean, a fraction or an exponent is no occurrence index.
  if (!edit.occurrence.is_number_integer()) return std::nullopt;
  if (!edit.occurrence.is_number_unsigned() && edit.occurrence.get<std::int64_t>() < 0) return std::nullopt;
  std::uint64_t wanted = edit.occurrence.get<std::uint64_t>();
  for (std::size_t at = segment.find(source); at != std::u32string_view::npos;
       at = segment.find(source, at + source.size())) {
    if (wanted-- == 0) return at;
  }
  return std::nullopt;
}

std::u32string_view leading_space(std::u32string_view text) {
  std::size_t n = 0;
  while (n < text.size() && text::is_space(text[n])) ++n;
  return text.substr(0, n);
}

// One reply applied: the per-edit and per-patch steps, then the text checks.
class Application {
 public:
  Application(std::u32string_view original, std::vector<Segment> segments, const ConfirmedSpellings& spellings,
              const ApplyOptions& options)
      : original_(original), spellings_(spellings), options_(options), segments_(std::move(segments)) {
    std::size_t offset = 0;
    for (std::size_t i = 0; i < segments_.size(); ++i) {
      index_[segments_[i].id] = i;
      offsets_.push_back(offset);
      offset += segments_[i].text.size();
    }
    located_.resize(segments_.size());
    accepted_.resize(segments_.size());
  }

  // False refuses the reply.
  bool take(const ReplyEdit& edit) {
    const std::size_t i = index_.at(edit.segment_id);
    const std::u32string_view segment = segments_[i].text;
    if (options_.basic_only && edit.source == edit.replacement) {
      return segment.find(edit.source) != std::u32string_view::npos;
    }
    const auto start = locate(segment, edit);
    if (!start) return false;
    const std::size_t end = *start + edit.source.size();
    // H2
    if (std::any_of(located_[i].begin(), located_[i].end(),
                    [&](const Span& s) { return _intersects(*start, end, s.first, s.second); })) {
      return false;
    }
    located_[i].emplace_back(*start, end);
    const std::size_t global = offsets_[i] + *start;
    if (_quote_span_is_unsafe(original_, global, global + edit.source.size())) return false;
    if (_glued_word_boundary(segment, *start, end, edit.source)) return false;
    if (options_.basic_only && !basic_punctuation_kept(edit)) return false;
    const auto patches = options_.basic_only ? _basic_patches(edit.source, edit.replacement, *start)
                                             : std::vector<Patch>{{*start, end, edit.replacement}};
    for (const Patch& patch : patches) {
      if (good(i, patch, *start, edit)) {
        accepted_[i].push_back(patch);
      } else if (!options_.review_words) {
        return false;
      }
    }
    return true;
  }

  std::optional<std::u32string> result() const {
    std::vector<std::u32string> revised;
    for (std::size_t i = 0; i < segments_.size(); ++i) {
      auto text = reassembled(i);
      if (!text) return std::nullopt;
      revised.push_back(std::move(*text));
    }
    if (!seams_kept(revised)) return std::nullopt;
    std::u32string corrected;
    for (const auto& text : revised) corrected += text;
    const auto again = _segments(corrected);
    if (again.size() != revised.size()) return std::nullopt;
    for (std::size_t i = 0; i < revised.size(); ++i) {
      if (again[i].text != revised[i]) return std::nullopt;
    }
    // H3
    if (_adds_doubled_mark(original_, corrected)) return std::nullopt;
    if (_adds_terminal_collision(original_, corrected)) return std::nullopt;
    if (_adds_dangling_german_period(original_, corrected, options_.language)) return std::nullopt;
    if (!_confirmed_spellings_preserved(original_, corrected, spellings_)) return std::nullopt;
    return corrected;
  }

 private:
  bool basic_punctuation_kept(const ReplyEdit& edit) const {
    if (_punctuation_positions(edit.source, INTENT_PUNCTUATION) !=
        _punctuation_positions(edit.replacement, INTENT_PUNCTUATION)) {
      return false;
    }
    const auto commas = _comma_positions(edit.source);
    return commas.empty() || commas == _comma_positions(edit.replacement);
  }

  bool good(std::size_t i, const Patch& patch, std::size_t start, const ReplyEdit& edit) const {
    const std::u32string_view segment = segments_[i].text;
    const std::u32string_view replaced = segment.substr(patch.start, patch.end - patch.start);
    if (replaced.empty() || patch.replacement.empty()) return false;
    if (replaced.size() > MAX_SOURCE_LENGTH || patch.replacement.size() > MAX_REPLACEMENT_LENGTH) return false;
    if (_glued_word_boundary(segment, patch.start, patch.end, replaced) ||
        _glued_word_boundary(segment, patch.start, patch.end, patch.replacement)) {
      return false;
    }
    if (_duplicates_punctuation_at_edit(segment, patch.start, patch.end, replaced, patch.replacement)) return false;
    if (_safe_edit(segment, patch.start, replaced, patch.replacement, spellings_,
                   {.language = options_.language,
                    .rule_context = original_,
                    .rule_start = offsets_[i] + patch.start,
                    .basic_only = options_.basic_only,
                    .memo = options_.memo})) {
      return true;
    }
    if (!options_.review_words || options_.basic_only) return false;
    const ReviewContext where{.context = original_, .context_start = offsets_[i] + start};
    return _reviewable_word_edit(segment, start, edit.source, edit.replacement, spellings_, where,
                                 options_.contextual) ||
           _reviewable_case_edit(segment, start, edit.source, edit.replacement, spellings_, where);
  }

  std::optional<std::u32string> reassembled(std::size_t i) const {
    std::vector<Patch> patches = accepted_[i];
    std::sort(patches.begin(), patches.end());
    const std::u32string_view segment = segments_[i].text;
    std::u32string out;
    std::size_t cursor = 0;
    for (const Patch& patch : patches) {
      if (patch.start < cursor) return std::nullopt;
      out += segment.substr(cursor, patch.start - cursor);
      out += patch.replacement;
      cursor = patch.end;
    }
    out += segment.substr(cursor);
    return out;
  }

  bool seams_kept(const std::vector<std::u32string>& revised) const {
    for (std::size_t i = 0; i < revised.size(); ++i) {
      const std::u32string& received = segments_[i].text;
      if (i > 0 && leading_space(revised[i]) != leading_space(received)) return false;
      if (i + 1 < revised.size() && (revised[i].empty() || revised[i].back() != received.back())) return false;
    }
    return true;
  }

  std::u32string_view original_;
  const ConfirmedSpellings& spellings_;
  const ApplyOptions& options_;
  std::vector<Segment> segments_;
  std::map<std::string, std::size_t> index_;
  std::vector<std::size_t> offsets_;
  std::vector<std::vector<Span>> located_;
  std::vector<std::vector<Patch>> accepted_;
};

}  // namespace

std::vector<Patch> _basic_patches(std::u32string_view source, std::u32string_view replacement, std::size_t start) {
  const auto source_tokens = patch_tokens(source);
  const auto replacement_tokens = patch_tokens(replacement);
  const auto codes = opcodes(token_texts(source, source_tokens), token_texts(replacement, replacement_tokens));
  const std::vector<Patch> whole{{start, start + source.size(), std::u32string(replacement)}};
  std::vector<Patch> patches;
  std::optional<OpTag> previous;
  for (const Opcode& code : codes) {
    std::size_t a = code.a_begin, b = code.a_end, c = code.b_begin, d = code.b_end;
    if (code.tag == OpTag::insert || code.tag == OpTag::remove) {
      if (previous != OpTag::equal || a == 0 || c == 0) return whole;
      --a;
      --c;
    }
    if (code.tag != OpTag::equal) {
      const std::size_t from = replacement_tokens[c].begin;
      patches.push_back({start + source_tokens[a].begin, start + source_tokens[b - 1].end,
                         std::u32string(replacement.substr(from, replacement_tokens[d - 1].end - from))});
    }
    previous = code.tag;
  }
  return patches;
}

std::optional<std::u32string> _apply_edits(std::u32string_view original, const nlohmann::ordered_json& payload,
                                           const ConfirmedSpellings& spellings, const ApplyOptions& options) {
  const auto segments = _segments(original);
  const auto edits = _reply_edits(payload, segments, options.review_words && options.contextual, options.basic_only);
  if (!edits) return std::nullopt;
  Application application(original, segments, spellings, options);
  for (const ReplyEdit& edit : *edits) {
    if (!application.take(edit)) return std::nullopt;
  }
  return application.result();
}

}  // namespace quorvel::ki_dictation_corrector
