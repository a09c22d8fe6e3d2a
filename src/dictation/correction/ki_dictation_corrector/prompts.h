#pragma once

#include <string>
#include <string_view>

// The system prompts of the correction: each one line, sent byte for byte.
namespace quorvel::ki_dictation_corrector {

// The normal correction prompt; also the preparation request's.
extern const std::string_view SYSTEM;
// The source-copy reminder; ends with one space.
extern const std::string_view BASIC_SOURCE_CHECK;
// The basic proofreading prompt: the reminder, then the proofreading rules.
extern const std::string BASIC_SYSTEM;
// Appended to SYSTEM for a contextual manual review; begins with one space.
extern const std::string_view MANUAL_CONTEXT;

}  // namespace quorvel::ki_dictation_corrector
