// Interim stand-ins until the side roads are built; delete each one as its
// real operation lands.
#include "app/controller.h"

namespace quorvel::start {

std::optional<KiDiktatPlan> Controller::_ki_diktat_planen() { return std::nullopt; }
void Controller::_discord_schutz_starten() {}
void Controller::_discord_schutz_beenden() {}
bool Controller::_discord_armed() const { return false; }
bool Controller::_discord_ohne_schutz() const { return true; }

}  // namespace quorvel::start
