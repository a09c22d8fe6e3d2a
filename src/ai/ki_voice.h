#pragma once

#include <atomic>
#include <stop_token>
#include <string>

#include "ai/ki_types.h"

// What a capture recognition hands back to its caller, and its cancel check:
// the recognition roads recognise for the AI dictation and the rescue
// previews without typing or recording anything.
namespace quorvel::ki_voice {

struct RecognizedText {
  std::string text;
  std::string language;
  double duration = 0.0;
};

// The caller's cancel event; set from any thread.
using Abbruch = std::atomic<bool>;

// Raises ProviderError("cancelled") in capture mode once the event is set.
inline void check_capture_cancelled(bool capture_only, const Abbruch* cancelled) {
  if (capture_only && cancelled != nullptr && cancelled->load()) throw ki_types::ProviderError("cancelled");
}

// Raises the contract's "cancelled" for a capture whose caller gave up.
inline void check_capture_cancelled(bool capture_only, const std::stop_token& cancelled) {
  if (capture_only && cancelled.stop_requested()) throw ki_types::ProviderError("cancelled");
}

}  // namespace quorvel::ki_voice
