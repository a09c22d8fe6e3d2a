#include "dictation/correction/ki_dictation_corrector/run.h"

#include <algorithm>
#include <array>
#include <optional>

#include "core/json_text.h"
#include "core/logging.h"
#include "core/text/chars.h"
#include "core/text/regex.h"
#include "core/text/utf.h"
#include "dictation/correction/ki_correction_rules/memo.h"
#include "dictation/correction/ki_dictation_corrector/apply.h"
#include "dictation/correction/ki_dictation_corrector/merge.h"
#include "dictation/correction/ki_dictation_corrector/segments.h"
#include "dictation/correction/ki_dictation_corrector/spellings.h"

namespace quorvel::ki_dictation_corrector {
namespace {

using ojson = nlohmann::ordered_json;

bool valid_utf8(std::string_view bytes) {
  for (std::size_t pos = 0; pos < bytes.size();) {
    const auto step = text::utf8_step(bytes, pos);
    if (!step.valid) return false;
    pos += step.length;
  }
  return true;
}

bool known_kind(std::string_view kind) {
  constexpr std::array<std::string_view, 3> KINDS = {"local", "openai", "groq"};
  return std::find(KINDS.begin(), KINDS.end(), kind) != KINDS.end();
}

// J1/J2: every pair two non-empty texts. Broken bytes in a spelling would
// compare as U+FFFD and could match other broken text, so they refuse too.
std::optional<ConfirmedSpellings> checked_spellings(const std::vector<Spelling>& spellings) {
  ConfirmedSpellings out;
  for (const auto& [heard, written] : spellings) {
    if (heard.empty() || written.empty() || !valid_utf8(heard) || !valid_utf8(written)) return std::nullopt;
    out.emplace_back(text::from_utf8(heard), text::from_utf8(written));
  }
  return out;
}

// A local provider gets the spellings that concern this dictation; a cloud
// provider gets none.
std::vector<Spelling> prompt_spellings(std::u32string_view original, const std::vector<Spelling>& given,
                                       const ConfirmedSpellings& spellings, std::string_view kind) {
  std::vector<Spelling> sent;
  if (kind != "local") return sent;
  for (std::size_t i = 0; i < given.size(); ++i) {
    if (!_whole_words(original, spellings[i].first).empty() || !_whole_words(original, spellings[i].second).empty()) {
      sent.push_back(given[i]);
    }
  }
  return sent;
}

CorrectionResult result(const std::string& text, std::string status, std::string suggestion = {}) {
  return CorrectionResult{text, std::move(status), std::move(suggestion)};
}

// Steps after the early outcomes; every failure escapes as an exception.
CorrectionResult run(const std::string& original, const std::vector<Spelling>& given, const CorrectionCall& call) {
  const auto spellings = checked_spellings(given);
  if (!spellings) return result(original, "review");
  const std::u32string text = text::from_utf8(original);
  const auto segments = _segments(text);
  ki_types::Request request = _correction_request(
      call.model, _user_payload(segments, prompt_spellings(text, given, *spellings, call.provider_kind), call.language),
      call.timeout_s, call.basic_only, call.contextual_review);
  const double started = call.clock->seconds();
  const auto provider = call.resolve_provider(call.provider_kind, call.model, call.account_id, std::string(TOOL_ID));
  if (!provider) throw ki_types::ProviderError("internal");
  const ki_types::Reply reply = provider->generate(request, call.cancelled, [](std::string_view) {});
  if (call.cancelled.stop_requested()) return result(original, "cancelled");
  if (call.clock->seconds() - started > call.timeout_s) return result(original, "timeout");
  const auto parsed = _reply_payload(reply, call.model);
  if (!parsed) return result(original, "review");

  // One run: the gate asks about many edits of the same segments.
  ki_correction_rules::RuleMemo memo;
  const ojson payload = _with_rule_edits(text, *parsed, *spellings, call.language,
                                         {.basic_only = call.basic_only, .punctuation_rules = true, .memo = &memo});
  const auto corrected = _apply_edits(text, payload, *spellings,
                                      {.review_words = false, .language = call.language, .contextual = false,
                                       .basic_only = call.basic_only, .memo = &memo});
  if (corrected) return result(text::to_utf8(*corrected), *corrected == text ? "unchanged" : "corrected");
  const auto suggestion = _apply_edits(text, payload, *spellings,
                                       {.review_words = true, .language = call.language,
                                        .contextual = call.contextual_review, .basic_only = call.basic_only,
                                        .memo = &memo});
  if (call.basic_only && suggestion) {
    const ojson rules = _with_rule_edits(text, ojson{{"complete", true}, {"edits", ojson::array()}}, *spellings,
                                         call.language, {.basic_only = true, .punctuation_rules = false, .memo = &memo});
    const auto checked = _apply_edits(text, rules, *spellings,
                                      {.review_words = false, .language = call.language, .contextual = false,
                                       .basic_only = true, .memo = &memo});
    if (checked && *checked != text) return result(text::to_utf8(*checked), "corrected");
  }
  if (suggestion && !suggestion->empty() && *suggestion != text) {
    return result(original, "review", text::to_utf8(*suggestion));
  }
  return result(original, "review");
}

}  // namespace

CorrectionResult correct_dictation_result(const std::string& original, const std::vector<Spelling>& confirmed_spellings,
                                          const CorrectionCall& call) {
  if (!call.enabled) return result(original, "skipped");
  if (!valid_utf8(original)) return result(original, "review");
  if (text::is_blank(text::from_utf8(original))) return result(original, "empty");
  if (!known_kind(call.provider_kind)) return result(original, "review");
  if (call.cancelled.stop_requested()) return result(original, "cancelled");
  try {
    return run(original, confirmed_spellings, call);
  } catch (const ki_types::ProviderError& e) {
    return result(original, e.code());
  } catch (const ki_types::InvalidValue&) {
    return result(original, "review");
  } catch (const json_text::ParseError&) {
    return result(original, "review");
  } catch (const text::RegexError&) {
    logging::get("correction").warning("[correction] a rule pattern hit its match limit");
    return result(original, "error");
  } catch (const std::exception&) {
    logging::get("correction").warning("[correction] run failed");
    return result(original, "error");
  }
}

std::string correct_dictation(const std::string& original, const std::vector<Spelling>& confirmed_spellings,
                              CorrectionCall call) {
  call.contextual_review = false;
  call.basic_only = false;
  return correct_dictation_result(original, confirmed_spellings, call).text;
}

}  // namespace quorvel::ki_dictation_corrector
