#pragma once

#include <memory>

#include "platform/clock.h"

// The account client's time: the monotonic clock of its waits, back-offs and
// gates, and the wall clock of token expiries and time stamps, from one
// clock that tests replace with a virtual one.
namespace quorvel::account {

std::shared_ptr<platform::Clock> uhr();
// Test seam: null restores the machine's clock.
void setze_uhr(std::shared_ptr<platform::Clock> uhr);

}  // namespace quorvel::account
