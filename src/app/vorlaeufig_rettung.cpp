// Interim stand-in until the AI dictation is built: no recording gets an AI
// plan yet (`_ki_diktat_planen` answers none), so nothing reaches it.
#include "app/controller.h"

namespace quorvel::start {

void Controller::_ki_diktat_volltext(DiktatTon, double, const std::shared_ptr<Mitlauf>&, bool, const KiDiktatPlan&) {
  throw std::runtime_error("KI-Diktat noch nicht eingerichtet");
}

}  // namespace quorvel::start
