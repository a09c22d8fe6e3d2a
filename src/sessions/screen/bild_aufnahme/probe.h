#pragma once

#include <exception>
#include <string>
#include <utility>

// What the session interface asks before it offers a screen video: can
// this computer film at all, does an H.264 encoder open, and in which size
// a screen is encoded.
namespace quorvel::bild_aufnahme {

inline constexpr int BILDRATE_STANDARD = 15;

// Empty when the media framework's libraries load, else the reason
// ("BildFehler: ..."). Opens nothing; never raises.
std::string kann_filmen();
// Empty when an H.264 encoder opens on a tiny throw-away file, else the
// reason. Blocks for a moment: never on the interface thread. Never raises.
std::string pruefe_kodierer();
// The screen's size lowered to even numbers and, above `hoechst_hoehe`
// (0 or less: no limit), scaled down with its aspect ratio kept.
std::pair<int, int> ziel_groesse(int breite, int hoehe, int hoechst_hoehe = 0);

// "Type: text" of the exception being handled, as reasons and end texts
// carry it across threads and processes.
std::string grund_von(const std::exception_ptr& e);

}  // namespace quorvel::bild_aufnahme
