#pragma once

#include <array>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "ai/ki_types.h"
#include "dictation/correction/ki_dictation_corrector/contract.h"

// The fail-closed bridge from a finished dictation to the correction: every
// input is checked before a provider is asked, the correction always runs in
// the basic mode, and cancel and context are checked again after it.
namespace quorvel::ki_correction_service {

using ki_dictation_corrector::CorrectionResult;
using ki_dictation_corrector::Spelling;

// The user's choice, frozen for one dictation.
struct CorrectionPlan {
  std::string provider_kind;
  std::string model;
  std::string account_id;
  std::vector<Spelling> confirmed_spellings = {};
  std::string language = {};
  bool operator==(const CorrectionPlan&) const = default;
};
// Kind, model and language only: never the account or the spellings.
std::string to_string(const CorrectionPlan& plan);

// After these the recognised text must not be inserted in place of the
// correction.
inline constexpr std::array<std::string_view, 3> KEIN_ROHTEXT_ERSATZ = {"cancelled", "empty", "context_changed"};

struct BridgeCall {
  ki_types::ProviderResolver resolve_provider;
  std::stop_token cancelled;
  std::function<bool()> context_valid;
  bool enabled = false;
  double timeout_s = 60.0;
};

CorrectionResult run_correction(const std::string& original, const CorrectionPlan& plan, const BridgeCall& call);

// May the unchanged recognised text be inserted after this outcome? An empty
// status counts as "error".
bool original_einfuegen_erlaubt(std::string_view status);

// The callback's answer; false when it throws.
bool _valid_context(const std::function<bool()>& callback);

}  // namespace quorvel::ki_correction_service
