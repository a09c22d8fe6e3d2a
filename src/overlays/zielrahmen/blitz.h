#pragma once

#include <string>

#include "overlays/zielrahmen/bindungen.h"
#include "overlays/zielrahmen/konstanten.h"

// One flash of the thin band around a window, announcing where the text
// will go: it fades in, holds and fades out on a thread of its own and
// removes itself. At most one runs at a time; it neither looks at nor
// changes the lasting frame.
namespace quorvel::zielrahmen {

// True when a flash thread was started; never raises.
bool blitz(Hwnd hwnd, int dauer_ms = DAUER_MS) noexcept;

namespace intern {

// The whole of one flash on the calling thread, which owns its window.
void rahmen_faden(Hwnd hwnd, int dauer_ms, bool reduziert, const std::string& akzent);

}  // namespace intern
}  // namespace quorvel::zielrahmen
