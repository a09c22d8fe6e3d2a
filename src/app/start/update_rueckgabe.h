#pragma once

#include <cstdint>
#include <optional>

// After an update the new version's starter may leave the update picture
// standing, so the user sees one continuous picture; the restarted program
// then appears exactly where it stands. Neither function raises: any
// failure means an ordinary start.
namespace quorvel::controller {
class Controller;
}  // namespace quorvel::controller

namespace quorvel::fenster {
class Hauptfenster;
}  // namespace quorvel::fenster

namespace quorvel::start {

// The handle of the update picture standing in front of this start, or none.
std::optional<std::uintptr_t> update_anzeige_lesen() noexcept;
// Puts `win` (about to be shown as `hwnd`) over the picture `anzeige`; a
// failure leaves one log line and the window where the start put it.
void update_rueckgabe(controller::Controller& controller, fenster::Hauptfenster& win, std::uintptr_t hwnd, std::uintptr_t anzeige) noexcept;

}  // namespace quorvel::start
