// The hooks the Qt application runs as it leaves its event loop, and the
// phone-notes service whose stop is one of them.
#include <QApplication>

#include "app/controller/controller.h"
#include "app/fenster/hauptbruecke.h"
#include "core/http_client.h"
#include "phone/handy/anbindung.h"
#include "ui/shell/engine_bestuecken.h"
#include "watch/fehlermelder.h"

namespace quorvel::controller {

void Controller::quit_haken_verbinden() {
  connect(&app_, &QCoreApplication::aboutToQuit, this, [this] { laufmarke_beim_verlassen(); });
  connect(&app_, &QCoreApplication::aboutToQuit, this, [this] { discord_beim_beenden(); });
  // No worker may hold the quit up on the network.
  connect(&app_, &QCoreApplication::aboutToQuit, this, [] { http::beim_beenden_abbrechen(); });
  // The error queue is written and its writer and sender threads end; a
  // request under way was stopped just before.
  connect(&app_, &QCoreApplication::aboutToQuit, this, [] { fehlermelder::beenden(); });
}

void Controller::laufmarke_beim_verlassen() noexcept {
  // Once the quit sequence ran, the marker is its business: it removed it,
  // or kept it on purpose for a Discord key it could not let go of.
  if (beenden_laeuft_) return;
  try {
    laufmarke_beenden();
  } catch (...) {
  }
}

void Controller::handy_anbinden() {
  handy_ = handy::anbindung::starte_fuer();
  fenster::Hauptbruecke* b = bruecke();
  handy::anbindung::verbinde_oberflaeche(handy_, b ? ui_qml::attribut(*b, "handy_bruecke") : nullptr);
  connect(&app_, &QCoreApplication::aboutToQuit, this, [this] { handy::anbindung::stoppe(handy_); });
}

}  // namespace quorvel::controller
