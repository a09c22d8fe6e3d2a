#pragma once

#include <memory>

#include "platform/clock.h"

namespace quorvel::engine_provision {

// The clock set through set_uhr, else the machine's.
std::shared_ptr<platform::Clock> _uhr();

}  // namespace quorvel::engine_provision
