#pragma once

#include <QFont>
#include <QRectF>
#include <QSize>

#include <string>
#include <utility>

// How large the error and hint card is. The window is sized and the card is
// painted from this one measurement, with the same fonts and margins, so the
// two cannot drift apart. The sentence is measured word by word and never
// shortened: a long one wraps and makes the card taller.
namespace quorvel::ui::pill {

// Lengths in px of the card body, which sits 6 px inside the window on
// every side (that margin holds the shadow).
struct FehlerLayout {
  double r_breite = 0.0;
  double r_hoehe = 0.0;
  double links = 0.0;    // left edge of the text box
  double frei = 0.0;     // width of the text box
  double marke_b = 0.0;  // code marker; 0.0 without a code
  double marke_h = 0.0;
  int zeilen = 1;  // 1, or at least 2 once the sentence wraps
  QFont font_t;    // the sentence
  QFont font_c;    // the code
};

// Fresh fonts on every call (text, code).
std::pair<QFont, QFont> _fehler_schriften();

FehlerLayout _fehler_layout(const std::string& text, const std::string& code);

// The window size of a card, its outer margin included: 220 to 520 px wide,
// at least 52 px high.
std::pair<double, double> _fehler_inhalt_masse(const std::string& text, const std::string& code);

// The card body in a window of `fenster`: 6 px in from every side, no side
// below 10 px.
QRectF _fehler_koerper(QSize fenster);

// The card's look at one moment: opacity, downward offset in px, scale.
struct Auftritt {
  double op = 1.0;
  double dy = 0.0;
  double sc = 1.0;
};

}  // namespace quorvel::ui::pill
