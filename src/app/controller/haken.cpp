// What construction hands to others or schedules for later; each runs after
// construction has returned.
#include <QApplication>

#include "app/verdrahtung/app_log.h"
#include "app/controller/controller.h"
#include "core/config_appdata.h"
#include "core/json_wert.h"

namespace quorvel::controller {

void Controller::absturz_auswerten(const Json& vorbereitung) {
  auto& a = bausteine_.absturz;
  Json ergebnis;
  try {
    ergebnis = a.bericht_auswerten(vorbereitung, NACH_ABSTURZ.load(), NEUSTART_AUSGESETZT.load());
  } catch (const std::exception&) {
    ergebnis = nullptr;
  }
  if (!json_wert::wahr(ergebnis)) return;
  try {
    a.melden_absturz(ergebnis, config::appdata_dir() / "crash.log");
  } catch (const std::exception&) {
  }
  // Emitted on this thread; the connection queues it to the interface thread.
  Q_EMIT sig_absturz_bericht(ergebnis);
}

void Controller::lebenszeichen() { bausteine_.absturz.lauf_lebenszeichen(config::appdata_dir()); }

void Controller::laufmarke_beenden() {
  try {
    bausteine_.absturz.lauf_beenden(config::appdata_dir());
  } catch (const std::exception&) {
  }
}


}  // namespace quorvel::controller
