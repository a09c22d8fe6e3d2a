// The ranking's live own figures: the week whatever tab is shown, and the
// growth since the page's gaps were measured, taken only from their tab.

#include <algorithm>
#include <string>

#include "app/fenster/hauptbruecke.h"

namespace quorvel::fenster {

// -- Ranking: the own growth against the gaps of the page's last fetch.

long long Hauptbruecke::_lb_eigener_zuwachs() const {
  try {
    const auto& f = lb_seite_;
    if (f.gap_periode.empty() || f.gap_periode != _get_lb_period().toStdString()) return 0;
    return std::max(0LL, _lb_zahl(f.gap_periode) - f.gap_you);
  } catch (...) {
    return 0;
  }
}

long long Hauptbruecke::_lb_vorsprung_auf_verfolger() const {
  return std::max(0LL, lb_seite_.gap_behind + _lb_eigener_zuwachs());
}

}  // namespace quorvel::fenster
