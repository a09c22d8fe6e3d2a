#pragma once

#include <string>
#include <string_view>

#include "core/einstellungen.h"

// A start without an X11 desktop (no display, where the run script picks
// Qt's offscreen platform, or Wayland): shortcuts and typing into other
// programs need X11, so the user learns that, and how to dictate there.
namespace quorvel::start {

// The sentence for Qt platform `plattform`, with the shortcuts of `cfg`;
// empty on X11 ("xcb").
std::string ohne_desktop_hinweis(std::string_view plattform, const config::Quelle& cfg);

// Writes that sentence to the log and the console; nothing on X11.
void ohne_desktop_melden(std::string_view plattform, const config::Quelle& cfg) noexcept;

}  // namespace quorvel::start
