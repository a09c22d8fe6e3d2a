#pragma once

#include <stop_token>
#include <string>

#include "ai/ki_types.h"

// What the AI features get from a capture recognition: the text of a
// dictation that was recognised but neither typed nor recorded.
namespace quorvel::ki_voice {

struct RecognizedText {
  std::string text;
  std::string language;
  double duration = 0.0;
};

// Raises the contract's "cancelled" for a capture whose caller gave up.
inline void check_capture_cancelled(bool capture_only, const std::stop_token& cancelled) {
  if (capture_only && cancelled.stop_requested()) throw ki_types::ProviderError("cancelled");
}

}  // namespace quorvel::ki_voice
