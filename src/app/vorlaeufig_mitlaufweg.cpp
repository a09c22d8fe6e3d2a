// Interim stand-ins until the live road is built; delete each one as its real
// operation lands.
#include "app/app_log.h"
#include "app/controller.h"

namespace quorvel::start {

void Controller::_preview_recording_bind() {}

}  // namespace quorvel::start
