#pragma once

#include <optional>

#include "overlays/zielrahmen/bindungen.h"
#include "overlays/zielrahmen/geometrie.h"
#include "overlays/zielrahmen/zustand.h"

// What the frame asks about the window that receives the text before it
// shows anything: where the window really is, whether the text goes there,
// the work area it must stay in, how it keeps on top, and whether this
// process may show a frame at all.
namespace quorvel::zielrahmen {

// The window's visible edge (without the invisible resize borders); none
// for no window or one that is gone.
std::optional<Rechteck> sichtbares_rechteck(Hwnd hwnd) noexcept;

// Registration slots for the start; until set, every window counts as a
// target and the work area has no fallback.
void setze_zielpruefung(Zielpruefung pruefung);
void setze_arbeitsflaeche_ersatz(ArbeitsflaecheErsatz ersatz);

namespace intern {

bool taugt_als_ziel(Hwnd hwnd) noexcept;
// Back to the top of the topmost band, not activated, moved or resized.
bool oben_halten(const User32& u, Hwnd fenster) noexcept;
// Raises when the window system cannot be reached.
std::optional<Rechteck> arbeitsflaeche_nativ(Hwnd hwnd);
std::optional<Rechteck> arbeitsflaeche(Hwnd hwnd) noexcept;
bool echte_app() noexcept;
// Whether a frame may go on the screen: the write lock's answer, unless a
// test opened or closed the gate (none: back to the lock's answer).
bool darf_zeigen() noexcept;
void setze_anzeige_tor(std::optional<bool> offen);

}  // namespace intern
}  // namespace quorvel::zielrahmen
