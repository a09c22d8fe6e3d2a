#pragma once

#include "platform/result.h"

// The efficiency mode of the own process, like SetProcessInformation with
// power throttling. This system has no such mode, so the request is recorded
// and the scheduler is left alone.
namespace quorvel::platform {

Result<bool> SetProcessEfficiencyMode(bool on);
// The mode last set.
bool ProcessEfficiencyMode();
// How many times the mode was set (tests).
int ProcessEfficiencyModeCalls();

}  // namespace quorvel::platform
