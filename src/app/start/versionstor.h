#pragma once

#include <QApplication>

#include "core/einstellungen.h"
#include "core/paths.h"

// The version gate of the signed notice: a version the notice blocks does not
// start; any doubt (no notice, a damaged cache, an error of the service) lets
// it start.
namespace quorvel::anlauf {
class Splash;
}

namespace quorvel::start {

using anlauf::Splash;

inline constexpr const char* ALLOWED = "allowed";
inline constexpr const char* FORCED_UPDATE = "forced";
inline constexpr const char* SHATTERED = "shattered";

// Start-up gives the live run its own identity with the same answer as the tray.
using paths::ist_livemodus;

// True when the start may go on; false when blocked (the dialog was shown).
bool gate_version(QApplication& app, config::Einstellungen& cfg, Splash* splash) noexcept;

// Starts the background refresh of the notice and returns at once.
void killswitch_fetch_bg(config::Einstellungen& cfg) noexcept;
// Waits for a refresh started above (the quit sequence and tests).
void killswitch_fetch_warten() noexcept;

}  // namespace quorvel::start
