#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

// Where the pill window and its floating original-text button stand. Pure
// arithmetic on rectangles, so every case (offset work areas, windows wider
// than the screen, no screen at all) is checked without a display.
namespace quorvel::ui::pill::geometrie {

// Python's floor division: toward negative infinity, also for a window wider
// than the work area (-225 / 2 is -113, not -112).
int floor_div(int a, int b);

// How much taller the window is than the skin design: the room the progress
// strip needs beyond the margin the design already leaves free under its body,
// never negative, up to the next whole pixel.
int zusatzhoehe(double platz, double koerper_unterrand);

// The window's default top-left corner: centred at the bottom of the work
// area `g`, `bottom_gap` pixels above its bottom edge.
QPoint standard_platz(const QRect& g, QSize fenster, int bottom_gap);

// The original-text button's top-left corner: centred 6 px above the pill,
// under it when there is no room above, kept 4 px inside the work area
// `flaeche` (the left and top limits win where the area is too small);
// without a work area the unclamped place.
QPoint aktion_platz(const QRect& pill, QSize knopf, const std::optional<QRect>& flaeche);

// The error card's top-left corner: on the horizontal centre of the window
// `g` as it stands, its bottom edge where g's is (g's top for a window of no
// height), so the card grows upward from the pill's place; kept 4 px inside
// the work area `flaeche` like the button.
QPoint karten_platz(const QRect& g, QSize karte, const std::optional<QRect>& flaeche);

}  // namespace quorvel::ui::pill::geometrie
