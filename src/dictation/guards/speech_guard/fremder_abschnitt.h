#pragma once

#include <string>
#include <vector>

// The guards against hallucinated text for one finished section of someone
// else's speech (the listening mode, the interpreter): the silence at the
// section's end measured, the output filter applied, the text trimmed. No
// dictionary and no text rules: it is not the user's dictation.
namespace quorvel::speech_guard {

std::string pruefe_fremden_abschnitt(const std::string& text, const std::vector<float>& ton,
                                     const std::string& sprache, int samplerate);

}  // namespace quorvel::speech_guard
