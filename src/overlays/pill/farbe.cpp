#include "overlays/pill/farbe.h"

#include <algorithm>
#include <cmath>

namespace quorvel::ui::pill {
namespace {

// Held to 0..255 before the fraction is dropped, so no value (a NaN from a
// zero-length animation included) can make an invalid colour or overflow the
// conversion; NaN counts as 0.
int kanal(double wert) { return std::isnan(wert) ? 0 : static_cast<int>(std::clamp(wert, 0.0, 255.0)); }

}  // namespace

QColor _mix(const QColor& a, const QColor& b, double t) {
  auto mische = [t](int x, int y) { return kanal(x + (y - x) * t); };
  return QColor(mische(a.red(), b.red()), mische(a.green(), b.green()), mische(a.blue(), b.blue()));
}

QColor _al(const QColor& c, double a) { return QColor(c.red(), c.green(), c.blue(), kanal(a)); }

}  // namespace quorvel::ui::pill
