#pragma once

// Right before the injector presses Ctrl+V: a clipboard reader woken by its
// own write (a clipboard manager) may hold the clipboard for a moment, and a
// Ctrl+V in that moment can fail; a program that holds it for good must not
// stop the paste.
namespace quorvel::injector {

inline constexpr double _ABLAGE_WARTE_MAX_S = 0.3;
inline constexpr double _ABLAGE_TAKT_S = 0.01;
inline constexpr int _ABLAGE_FREI_IN_FOLGE = 2;
inline constexpr double _ABLAGE_MINDEST_S = 0.05;

// Does anyone hold the clipboard open right now, with or without an owner
// window; false when that cannot be asked.
bool _ablage_offen();

// Seconds waited: at least _ABLAGE_MINDEST_S until the clipboard was free
// _ABLAGE_FREI_IN_FOLGE polls in a row; from _ABLAGE_WARTE_MAX_S on the wait
// gave up (logged, D-303) and the delivery does not count as secured. 0.0 at
// once when key input does not really go to the system.
double _warte_auf_freie_ablage();

}  // namespace quorvel::injector
