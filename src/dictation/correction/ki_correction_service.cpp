#include "dictation/correction/ki_correction_service.h"

#include <algorithm>

#include "core/text/chars.h"
#include "core/text/utf.h"
#include "dictation/correction/ki_dictation_corrector/run.h"

namespace quorvel::ki_correction_service {
namespace {

bool blank(const std::string& text) { return text::is_blank(text::from_utf8(text)); }

bool usable(const CorrectionPlan& plan) {
  constexpr std::array<std::string_view, 3> KINDS = {"local", "openai", "groq"};
  return std::find(KINDS.begin(), KINDS.end(), plan.provider_kind) != KINDS.end() && !blank(plan.model) &&
         !blank(plan.account_id);
}

CorrectionResult unchanged(const std::string& original, std::string status) {
  return CorrectionResult{original, std::move(status), {}};
}

}  // namespace

std::string to_string(const CorrectionPlan& plan) {
  return "CorrectionPlan(provider_kind='" + plan.provider_kind + "', model='" + plan.model + "', language='" +
         plan.language + "')";
}

bool _valid_context(const std::function<bool()>& callback) {
  try {
    return callback();
  } catch (...) {
    return false;
  }
}

CorrectionResult run_correction(const std::string& original, const CorrectionPlan& plan, const BridgeCall& call) {
  if (!call.enabled) return unchanged(original, "skipped");
  if (!usable(plan)) return unchanged(original, "review");
  // A token without a stop state could never be cancelled: no signal at all.
  if (!call.cancelled.stop_possible() || !call.resolve_provider || !call.context_valid) {
    return unchanged(original, "review");
  }
  if (call.cancelled.stop_requested()) return unchanged(original, "cancelled");
  if (!_valid_context(call.context_valid)) return unchanged(original, "context_changed");
  CorrectionResult result = ki_dictation_corrector::correct_dictation_result(
      original, plan.confirmed_spellings,
      {.resolve_provider = call.resolve_provider,
       .model = plan.model,
       .account_id = plan.account_id,
       .cancelled = call.cancelled,
       .provider_kind = plan.provider_kind,
       .enabled = true,
       .timeout_s = call.timeout_s,
       .language = plan.language,
       .contextual_review = false,
       .basic_only = true,
       .clock = platform::system_clock()});
  if (!_valid_context(call.context_valid)) return unchanged(original, "context_changed");
  if (call.cancelled.stop_requested()) return unchanged(original, "cancelled");
  return result;
}

bool original_einfuegen_erlaubt(std::string_view status) {
  const std::string_view word = status.empty() ? std::string_view("error") : status;
  return std::find(KEIN_ROHTEXT_ERSATZ.begin(), KEIN_ROHTEXT_ERSATZ.end(), word) == KEIN_ROHTEXT_ERSATZ.end();
}

}  // namespace quorvel::ki_correction_service
