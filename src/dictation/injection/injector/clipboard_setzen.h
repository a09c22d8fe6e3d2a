#pragma once

#include <string>

#include "platform/text_clipboard.h"

// Writing a text into the clipboard the one way every caller relies on: true
// only when the clipboard holds exactly that text afterwards, read back.
namespace quorvel::injector {

inline constexpr int _CLIP_VERSUCHE = 3;
inline constexpr double _CLIP_PAUSE = 0.06;

// Up to _CLIP_VERSUCHE attempts, each a write and a read-back, with a pause
// of _CLIP_PAUSE before the first repeat and twice that before the second.
// A failed write or a failed read-back counts as a failed attempt. Uses the
// platform's text clipboard when none is given; false without one.
bool _clipboard_setzen(const std::string& text, platform::TextClipboard* ablage = nullptr);

}  // namespace quorvel::injector
