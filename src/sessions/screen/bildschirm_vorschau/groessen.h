#pragma once

#include <utility>

// The two picture sizes of the live preview: the finished image and the
// larger grab that one smooth reduction in Qt turns into it. The width
// limit also keeps the picture in memory small.
namespace quorvel::bildschirm_vorschau {

inline constexpr int BREITE_MAX = 640;
inline constexpr int VORGROESSE = 2;

// A screen is never enlarged; sides below 1 count as 1.
std::pair<int, int> vorschau_groesse(double breite, double hoehe, int max_breite = BREITE_MAX);
std::pair<int, int> hol_groesse(double breite, double hoehe, int max_breite = BREITE_MAX);

}  // namespace quorvel::bildschirm_vorschau
