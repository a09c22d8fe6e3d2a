#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "overlays/zielrahmen/bindungen.h"
#include "overlays/zielrahmen/ring.h"

// The lasting glow frame around the target window of a running dictation.
// These calls only change shared state, start the frame thread and wake it;
// they never touch a window, never wait for the thread and never raise.
namespace quorvel::zielrahmen {

// Starts the frame around `hwnd`, or only retargets the running one. True
// when a frame was started or one runs (and now has this target).
bool dauer_start(std::optional<platform::Hwnd> hwnd) noexcept;
// Hands the running frame a new target; nothing when none runs.
void dauer_ziel(std::optional<platform::Hwnd> hwnd) noexcept;
// Whether a frame thread exists and has not finished its clean-up.
bool dauer_laeuft() noexcept;
// Asks the running frame to fade out and clean up; returns at once.
void dauer_stop() noexcept;
// For the quit sequence: stops the lasting frame and waits up to `frist`
// for every frame thread (a flash included). True when all have ended.
bool beenden(std::chrono::milliseconds frist) noexcept;

namespace intern {

// The first point of the grid termin + k * intervall (k >= 1) after `jetzt`;
// missed points are skipped, never made up.
double folgetermin(double termin, double intervall, double jetzt);
// The piece window's click region: its whole (w + 1) x (h + 1) rectangle
// without the hole. The window owns the region afterwards.
void dauer_region_setzen(const Gdi32& gdi, const User32& u, Hwnd fenster, int w, int h, const Loch& loch);
// Starts a frame thread; the active flag is already set. Raises when the
// thread cannot be started.
void dauer_faden_starten(const std::string& akzent, bool reduziert);
// The frame thread's last step: hands over to a frame asked for during its
// fade-out, else clears the active flag.
void dauer_abschliessen() noexcept;

}  // namespace intern
}  // namespace quorvel::zielrahmen
