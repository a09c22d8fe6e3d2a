#include <cmath>

#include "overlays/pill/konstanten.h"
#include "overlays/pill/pill.h"

namespace quorvel::ui::pill {
namespace {

// The removal comes a little after the fade-out's curve has reached 0.
constexpr int WEG_NACH_AUSBLENDEN_MS = static_cast<int>(FEHLER_AUS_S * 1000) + 20;
constexpr double KARTE_AUSSENRAND = 6.0;
constexpr double X_GROESSE = 16.0;

}  // namespace

// The X fills the right 16 px of its space at the card body's right end,
// centred on the body's height.
QRectF Pill::_fehler_x_rect() const {
  const QRectF r(KARTE_AUSSENRAND, KARTE_AUSSENRAND, std::max(10.0, width() - 2 * KARTE_AUSSENRAND),
                 std::max(10.0, height() - 2 * KARTE_AUSSENRAND));
  return {r.right() - FEHLER_RAND_R - X_GROESSE, r.center().y() - X_GROESSE / 2, X_GROESSE, X_GROESSE};
}

// A fade-out under way is neither restarted nor given a second removal.
void Pill::_fehler_ausblenden() {
  if (_state != "fehler") return;
  if (_reduced_motion) {
    set_state("idle");
    return;
  }
  if (_fehler_aus_t0 == 0.0) {
    _fehler_aus_t0 = umgebung_.zeit->jetzt();
    const int gen = _fehler_gen;
    umgebung_.zeit->einmal(WEG_NACH_AUSBLENDEN_MS, this, [this, gen] { _fehler_weg(gen); });
  }
  update();
}

// The generation keeps a late removal of an earlier card from closing a
// newer one.
void Pill::_fehler_weg(int gen) {
  if (gen == _fehler_gen && _state == "fehler") set_state("idle");
}

}  // namespace quorvel::ui::pill
