// Interim stand-ins until the rescue road is built; delete each one as its
// real operation lands.
#include "app/app_log.h"
#include "app/controller.h"

namespace quorvel::start {

void Controller::_rettung_melden(std::optional<std::filesystem::path>) {}

}  // namespace quorvel::start
