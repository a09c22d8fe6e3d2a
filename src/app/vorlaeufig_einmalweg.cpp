// Interim stand-ins until the one-shot road is built; delete each one as its
// real operation lands.
#include "app/app_log.h"
#include "app/ausgabeweg.h"
#include "app/controller.h"

namespace quorvel::start {

void Controller::_transcribe_and_insert(DiktatTon, double, const Laufart&) {
  log_zeile("diktat", "Erkennung: noch kein Erkennungsweg");
}
void Controller::_teiltext_retten() {}
void Controller::_aufnahme_besitz_einfrieren() {}
std::string Controller::_aufnahme_besitzer() const { return {}; }
std::string Controller::_rettung_owner(const std::string&) const { return {}; }
std::optional<AusgabeKontext> Controller::_ausgabe_context_holen() const { return std::nullopt; }
bool Controller::_ausgabe_konto_gueltig(const std::optional<AusgabeKontext>&, bool, bool) { return true; }
bool Controller::_meldung_still(const std::string&) const { return false; }
void Controller::_verbuche_gesamt(double, const std::string&) {}
std::string Controller::_pipeline(const std::string& text, bool, const std::string&, bool, const std::string&) {
  return text;
}

bool Controller::_fliessend_einfuegen(double) { return ausgabeweg(config()) == "fliessend"; }
void Controller::_verbuche_diktat(double, std::int64_t) {}

}  // namespace quorvel::start
