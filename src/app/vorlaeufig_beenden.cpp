// Stand-in until the settings application lands: nothing is applied.
#include "app/controller.h"

namespace quorvel::start {

void Controller::_apply_settings(const nlohmann::ordered_json&) {}

}  // namespace quorvel::start
