// Interim stand-ins until the side roads are built; delete each one as its
// real operation lands.
#include "app/controller.h"

namespace quorvel::start {

void Controller::_discord_schutz_beenden() {}
bool Controller::_discord_armed() const { return false; }

}  // namespace quorvel::start
