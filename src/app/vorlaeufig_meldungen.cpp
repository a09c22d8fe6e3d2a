// Stand-in until the ducking hooks land: without a ducking controller there
// is no volume to give back.
#include "app/controller.h"

namespace quorvel::start {

void Controller::_ton_zurueck(bool) noexcept {}

}  // namespace quorvel::start
