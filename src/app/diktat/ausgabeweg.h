#pragma once

#include <string>

#include "core/einstellungen.h"

// How a finished dictation reaches the target window, read from the one
// setting through the one reader, and when the streamed way still
// recognises a dictation in one piece.
namespace quorvel::diktat {

// From this recording length on every way recognises in pieces.
inline constexpr double ABSCHNITTS_PFLICHT_S = 60.0;

// "einfuegen", "tippen" or "fliessend"; "einfuegen" when the settings
// cannot be read.
std::string ausgabeweg(const config::Quelle& conf) noexcept;
// The injector's method: "type" for "tippen", else "paste" (the stream
// types by itself; what goes out whole is pasted).
std::string injektor_weg(const config::Quelle& conf) noexcept;
// `stream_inject` of the built-in defaults, "auto" when they lack it.
std::string stream_vorgabe() noexcept;
// A streamed dictation without pieces recognised while speaking and shorter
// than ABSCHNITTS_PFLICHT_S is recognised once: every piece costs a full
// encoder run.
bool fliessend_ein_stueck(double duration, int vorgerechnet = 0);

}  // namespace quorvel::diktat
