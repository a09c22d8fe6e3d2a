// Interim stand-ins until the recording finish is built; delete each one as
// its real operation lands.
#include "app/app_log.h"
#include "app/controller.h"

namespace quorvel::start {

void Controller::_finish_recording() {}
void Controller::_finish_recording_daza() {}
void Controller::_warte_modifikatoren_los(Controller&) {}

}  // namespace quorvel::start
