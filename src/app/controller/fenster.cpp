// The one main interface: without it the program cannot dictate, so a window
// that cannot be built ends the start with the failure window instead of a
// half-working fallback.
#include <QApplication>
#include <QDialog>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

#include "app/start/absturz_saetze.h"
#include "app/controller/controller.h"
#include "app/start/fehler.h"
#include "app/verdrahtung/nachbarn.h"
#include "app/start/start_log.h"
#include "app/start/vorschaltmeldung.h"
#include "core/branding.h"

namespace quorvel::controller {

std::unique_ptr<fenster::Hauptfenster> Controller::create_window() {
  try {
    return bausteine_.fenster(*this);
  } catch (const std::exception&) {
    oberflaeche_fehlt(std::current_exception(), true);
    throw;
  }
}

void Controller::oberflaeche_fehlt(std::exception_ptr fehler, bool beim_aufbau) {
  start::Fehler f = start::beschreibe(fehler);
  // This run ends on purpose: the next start must not report a crash. At
  // construction no marker stands yet.
  if (!beim_aufbau) {
    if (Controller* c = laufend()) c->laufmarke_beenden();
  }
  std::string grund = beim_aufbau ? start::bericht(f) : f.art + ": " + f.text;
  std::printf("[ui] Oberflaeche nicht ladbar: %s\n", f.text.c_str());
  std::fflush(stdout);
  start::notiere_start_abbruch("Oberflaeche nicht ladbar\n" + grund, "S-202");
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == QStringLiteral("quorvelStartSplash")) w->close();
  }
  start::vorschaltmeldung::fertig(false);
  // The window of a missing interface: its reason in the user's words (the
  // technical line stays in the start-abort note), the restart, the support
  // and the logs; the program ends after it, restarted or not.
  try {
    verdrahtung::nachbarn::alle().oberflaeche.fehlerfenster(start::qml_satz(f));
  } catch (...) {
    start::notfall_meldung(branding::APP_NAME, start::qml_satz(f));
  }
  std::_Exit(1);
}

}  // namespace quorvel::controller
