#include <QTimer>

#include <algorithm>
#include <cmath>

#include "overlays/untertitel/untertitel.h"

namespace quorvel::ui::untertitel {
namespace {

constexpr int ABSTAND = 8;      // between pill and box
constexpr int SCHIRMRAND = 4;   // between box and work-area edge
constexpr double TAKT_S = 0.033;

int floor_div(int a, int b) { return static_cast<int>(std::floor(static_cast<double>(a) / b)); }

}  // namespace

void Untertitel::_platzieren() {
  const QRect pille = _pille->geometry();
  int x = _pille->x() + floor_div(_pille->width() - width(), 2);
  const int unten = pille.bottom() + ABSTAND;
  const int oben = _pille->y() - height() - ABSTAND;
  int y = unten;
  if (const std::optional<QRect> flaeche = umgebung_.arbeitsflaeche(pille.center())) {
    if (unten + height() > flaeche->bottom() - SCHIRMRAND) y = oben;
    // Where the box fits nowhere, the left and top limits win.
    x = std::max(flaeche->left() + SCHIRMRAND, std::min(x, flaeche->right() - width() - SCHIRMRAND));
    y = std::max(flaeche->top() + SCHIRMRAND, std::min(y, flaeche->bottom() - height() - SCHIRMRAND));
  }
  move(x, y);
}

void Untertitel::_takt() {
  const double jetzt = umgebung_.uhr();
  if (_phase == "fertig" && jetzt >= _t_aus) {
    _phase.clear();
    _ziel = 0.0;
  }
  if (_phase == "hoert" && !_pille->isVisible()) _ziel = 0.0;
  if ((_phase == "erkennt" || _phase == "verbessert") && jetzt - _t_phase > BREMSE_S) {
    _phase.clear();
    _ziel = 0.0;
  }
  const double schritt = reduced_motion ? 1.0 : TAKT_S / BLENDE_S;
  if (_sichtbar < _ziel)
    _sichtbar = std::min(_ziel, _sichtbar + schritt);
  else if (_sichtbar > _ziel)
    _sichtbar = std::max(_ziel, _sichtbar - schritt);
  if (_sichtbar > 0.0 && !isVisible()) {
    _platzieren();
    show();
  }
  setWindowOpacity(_sichtbar);
  if (_sichtbar <= 0.0 && _ziel <= 0.0) {
    hide();
    _uhr->stop();
    return;
  }
  update();
}

}  // namespace quorvel::ui::untertitel
