#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "core/einstellungen.h"

// A start without an X11 desktop (no display, where the run script picks
// Qt's offscreen platform, or Wayland): shortcuts and typing into other
// programs need X11, so the user learns that, and how to dictate there.
namespace quorvel::start {

// A stored shortcut of `cfg` as a sentence names it ("Win + Alt", not the
// stored "left windows+left alt"), in the interface's language.
std::string kuerzel_anzeige(const config::Quelle& cfg, const std::string& key);

// The sentence for Qt platform `plattform`, with the shortcuts of `cfg`;
// empty on X11 ("xcb").
std::string ohne_desktop_hinweis(std::string_view plattform, const config::Quelle& cfg);

// On X11: where the running program is found (the window, and the tray icon
// where `infobereich`) and which shortcuts dictate, named as the keys read.
std::string laeuft_hinweis(const config::Quelle& cfg, bool infobereich);

// Writes the one sentence that fits the platform to the log and the console,
// so the first lines after a start tell the user what to do.
void ohne_desktop_melden(std::string_view plattform, const config::Quelle& cfg, bool infobereich) noexcept;

// A desktop without a tray area: the notice says so once per start, with
// the shortcuts to dictate, since no tray balloon can tell them. `t` is the
// interface's translation.
using Uebersetzung = std::function<std::string(const std::string& key, const std::map<std::string, std::string>& werte)>;
std::string kein_infobereich_text(const Uebersetzung& t, const config::Quelle& cfg);
// Shows it beside the start (never blocking it); the emergency message
// where the flat notice cannot be built.
void kein_infobereich_melden(const Uebersetzung& t, const config::Quelle& cfg) noexcept;

}  // namespace quorvel::start
