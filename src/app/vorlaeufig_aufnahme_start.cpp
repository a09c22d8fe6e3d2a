// Interim stand-ins until the recording start is built; delete each one as
// its real operation lands.
#include "app/app_log.h"
#include "app/controller.h"

namespace quorvel::start {

void Controller::_start_recording() { log_zeile("diktat", "Aufnahmestart: noch kein Aufnahmeweg"); }
void Controller::_start_recording_core() {}
bool Controller::_modell_bereit() const { return engine() != nullptr; }
void Controller::_aufnahme_bereit_melden() {}

}  // namespace quorvel::start
