// The main bridge's sign-in gate. The program starts without one and never
// forces a sign-in on the window: a signed-out user keeps the main window,
// and the sign-in view opens only through openLogin or setLoginVisible.
#include "app/fenster/hauptbruecke.h"
#include "core/json_wert.h"

namespace quorvel::fenster {

void Hauptbruecke::_verbinde_anmeldeschranke() {
  connect(this, &Hauptbruecke::relockRequested, this, &Hauptbruecke::lockToGate);
}

bool Hauptbruecke::show_account_gate() {
  try {
    const auto st = _konto_von_platte();
    if (st && st->is_logged_in()) refreshAccount();
  } catch (...) {
    // An unreadable or odd account file puts nothing up either.
  }
  return false;
}

bool Hauptbruecke::_get_account_enabled() const noexcept {
  try {
    return json_wert::wahr(_cfg("account_enabled", false));
  } catch (...) {
    return false;
  }
}

}  // namespace quorvel::fenster
