// A dictation the legal gate refused: what the user lacks, the way to it
// (the sign-in or the legal mask), and the repeat of the rescued recording
// once the gate lets it pass, never before, as it could only fail again.
#include "account/konto_stand.h"
#include "app/controller/controller.h"
#include "app/diktat/diktatlauf_hilfen.h"
#include "app/fenster/hauptbruecke.h"
#include "app/verdrahtung/app_log.h"
#include "records/rettung/rettung.h"

namespace quorvel::controller {

std::string Controller::zugang_luecke() const {
  bool angemeldet = false;
  try {
    angemeldet = account::is_logged_in(bausteine_.konto_laden());
  } catch (const std::exception&) {
  }
  return angemeldet ? "rechtsbestaetigung" : "anmelden";
}

void Controller::_zugang_oeffnen(const std::string& fehlt) {
  try {
    const bool anmelden = fehlt == "anmelden";
    // The mask stands in the main window, which may be hidden in the tray.
    if (!anmelden) show_window();
    if (fenster::Hauptbruecke* b = bruecke()) b->zugang_oeffnen(anmelden);
  } catch (...) {
    verdrahtung::log_internal("zugang_oeffnen", std::current_exception());
  }
}

void Controller::zugang_pruefen() {
  const auto pfad = zugang_rettung_.get();
  if (!pfad) return;
  try {
    require_legal_proof();
  } catch (const LegalProofMissing&) {
    return;
  }
  zugang_rettung_.set(std::nullopt);
  // A recording made while nobody was signed in stays nobody's: it is not
  // handed to whoever signs in next, so no repeat of it is offered.
  const auto eintrag = rettung::_eintrag(*pfad);
  if (!eintrag || eintrag->retry_unsafe) {
    verdrahtung::log_zeile("diktat", "Zugang jetzt frei, die abgewiesene Aufnahme gehoert nicht zu diesem Konto");
    return;
  }
  letzte_rettung_.set(*pfad);
  verdrahtung::log_zeile("diktat", "Zugang jetzt frei, Wiederholung angeboten");
  std::string kurz;
  try {
    kurz = diktat::uebersetzt("diktat.pille.wiederholen");
  } catch (const std::exception&) {
  }
  Q_EMIT sig_diktat_fehler(QStringLiteral("D-902"), QString::fromStdString(kurz), true);
}

}  // namespace quorvel::controller
