#include "overlays/pill/geometrie.h"

#include <algorithm>
#include <cmath>

#include "overlays/pill/konstanten.h"
#include "overlays/pill/pill.h"

namespace quorvel::ui::pill {
namespace geometrie {
namespace {

constexpr int AKTION_ABSTAND = 6;
constexpr int AKTION_RAND = 4;

}  // namespace

int floor_div(int a, int b) { return static_cast<int>(std::floor(static_cast<double>(a) / b)); }

int zusatzhoehe(double platz, double koerper_unterrand) {
  return static_cast<int>(std::ceil(std::max(0.0, platz - koerper_unterrand)));
}

QPoint standard_platz(const QRect& g, QSize fenster, int bottom_gap) {
  return {g.x() + floor_div(g.width() - fenster.width(), 2), g.y() + g.height() - fenster.height() - bottom_gap};
}

QPoint aktion_platz(const QRect& pill, QSize knopf, const std::optional<QRect>& flaeche) {
  int x = pill.x() + floor_div(pill.width() - knopf.width(), 2);
  int y = pill.y() - knopf.height() - AKTION_ABSTAND;
  if (!flaeche) return {x, y};
  const QRect& a = *flaeche;
  if (y < a.top() + AKTION_RAND) y = pill.bottom() + AKTION_ABSTAND;
  // Not std::clamp: on an area too small for the button the lower limit must
  // win, where std::clamp's order would be undefined.
  x = std::max(a.left() + AKTION_RAND, std::min(x, a.right() - knopf.width() - AKTION_RAND));
  y = std::max(a.top() + AKTION_RAND, std::min(y, a.bottom() - knopf.height() - AKTION_RAND));
  return {x, y};
}

}  // namespace geometrie

void Pill::_nach_skin_einpassen() {
  resize(_skin.w, _skin.h + _zusatzhoehe());
  _apply_gap();
  _move_to_default();
}

double Pill::_koerper_unterrand() const { return _skin.mode == "capsule" ? 16.0 : 4.0; }

int Pill::_zusatzhoehe() const { return geometrie::zusatzhoehe(fortschritt_platz(), _koerper_unterrand()); }

void Pill::_apply_gap() { _bottom_gap = (_skin.mode == "capsule" ? 16 : 40) - _zusatzhoehe(); }

void Pill::_move_to_default() {
  std::optional<QRect> g = umgebung_.arbeitsflaeche ? umgebung_.arbeitsflaeche() : std::nullopt;
  if (!g) return;
  move(geometrie::standard_platz(*g, size(), _bottom_gap));
}

}  // namespace quorvel::ui::pill
