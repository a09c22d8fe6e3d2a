#pragma once

#include <QColor>
#include <QRadialGradient>

#include <cmath>
#include <string>
#include <vector>

#include "core/qt/tokens.h"

// Small sums the skin drawers share.
namespace quorvel::ui::pill {

// Where point i of n sits along a row, 0 at the first and 1 at the last; a
// row of one point puts it in the middle instead of dividing by zero.
inline double stelle(int i, int n) { return n < 2 ? 0.5 : static_cast<double>(i) / (n - 1); }

// The remainder of a non-negative a by b, as the scattered stars and glints
// place themselves; 0 for a base of 0 or less, which only a card too small
// to show them has.
inline double rest(double a, double b) { return b > 0.0 ? std::fmod(a, b) : 0.0; }

// A two-stop radial gradient, from `innen` at the centre to `aussen` at
// `radius`.
inline QRadialGradient radial(QPointF mitte, double radius, const QColor& innen, const QColor& aussen) {
  QRadialGradient g(mitte, radius);
  g.setColorAt(0.0, innen);
  g.setColorAt(1.0, aussen);
  return g;
}

// A skin's burst colours as inks.
inline std::vector<QColor> burst_farben(const std::vector<std::string>& texte) {
  std::vector<QColor> farben;
  farben.reserve(texte.size());
  for (const std::string& t : texte) farben.push_back(tokens::farbe(t));
  return farben;
}

}  // namespace quorvel::ui::pill
