#include "overlays/pill/geometrie.h"

#include <algorithm>
#include <cmath>

#include "overlays/pill/konstanten.h"
#include "overlays/pill/pill.h"

namespace quorvel::ui::pill {
namespace geometrie {
namespace {

constexpr int AKTION_ABSTAND = 6;
constexpr int RAND = 4;

// Not std::clamp: on an area too small for the window the lower limit must
// win, where std::clamp's order would be undefined.
QPoint in_flaeche(QPoint platz, QSize fenster, const QRect& a) {
  return {std::max(a.left() + RAND, std::min(platz.x(), a.right() - fenster.width() - RAND)),
          std::max(a.top() + RAND, std::min(platz.y(), a.bottom() - fenster.height() - RAND))};
}

}  // namespace

int floor_div(int a, int b) { return static_cast<int>(std::floor(static_cast<double>(a) / b)); }

int zusatzhoehe(double platz, double koerper_unterrand) {
  return static_cast<int>(std::ceil(std::max(0.0, platz - koerper_unterrand)));
}

QPoint standard_platz(const QRect& g, QSize fenster, int bottom_gap) {
  return {g.x() + floor_div(g.width() - fenster.width(), 2), g.y() + g.height() - fenster.height() - bottom_gap};
}

QPoint aktion_platz(const QRect& pill, QSize knopf, const std::optional<QRect>& flaeche) {
  const int x = pill.x() + floor_div(pill.width() - knopf.width(), 2);
  int y = pill.y() - knopf.height() - AKTION_ABSTAND;
  if (!flaeche) return {x, y};
  if (y < flaeche->top() + RAND) y = pill.bottom() + AKTION_ABSTAND;
  return in_flaeche({x, y}, knopf, *flaeche);
}

QPoint karten_platz(const QRect& g, QSize karte, const std::optional<QRect>& flaeche) {
  const int unten = g.height() > 0 ? g.bottom() : g.top();
  const QPoint platz(g.center().x() - floor_div(karte.width(), 2), unten - karte.height() + 1);
  return flaeche ? in_flaeche(platz, karte, *flaeche) : platz;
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
