#pragma once

#include <memory>

#include "platform/text_clipboard.h"

// The real clipboard through Qt, behind the plain-text accessor. Qt's
// clipboard belongs to the interface thread; calls from other threads are
// carried over to it and wait for the answer.
//
// In a test or measurement run it writes only to a clipboard that lives
// inside this process (the offscreen and minimal platforms); the machine's
// real clipboard is never written there.
namespace quorvel::platform::qt {

std::shared_ptr<TextClipboard> make_text_clipboard();

// Registers the Qt clipboard as this machine's real text clipboard; call
// once the application object exists. False without one.
bool install_backends();

}  // namespace quorvel::platform::qt
