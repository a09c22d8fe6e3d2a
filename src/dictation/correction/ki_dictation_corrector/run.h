#pragma once

#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "ai/ki_types.h"
#include "dictation/correction/ki_dictation_corrector/contract.h"
#include "platform/clock.h"

// One correction: the dictation goes to the chosen provider under the
// correction contract and comes back corrected, unchanged or as a review
// suggestion, with one status. Never throws; the dictation is never lost.
namespace quorvel::ki_dictation_corrector {

inline constexpr bool EXPERIMENTAL = true;
inline constexpr std::string_view TOOL_ID = "dictation.correct";

struct CorrectionCall {
  ki_types::ProviderResolver resolve_provider;
  std::string model;
  std::string account_id;
  std::stop_token cancelled;
  std::string provider_kind = "local";
  bool enabled = DEFAULT_ENABLED;
  double timeout_s = 60.0;
  std::string language;
  bool contextual_review = false;
  bool basic_only = false;
  // Measures how long the provider took; the machine's clock unless a test
  // passes its own.
  std::shared_ptr<platform::Clock> clock = platform::system_clock();
};

CorrectionResult correct_dictation_result(const std::string& original, const std::vector<Spelling>& confirmed_spellings,
                                          const CorrectionCall& call);

// Only the text; callers should look at the status instead.
std::string correct_dictation(const std::string& original, const std::vector<Spelling>& confirmed_spellings,
                              CorrectionCall call);

}  // namespace quorvel::ki_dictation_corrector
