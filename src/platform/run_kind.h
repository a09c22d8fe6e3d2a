#pragma once

// Whether this process is a test or measurement run rather than the
// installed program: such runs never write the machine's real clipboard.
namespace quorvel::platform {

// True when QUORVEL_SCHREIBSPERRE is "1" (inherited by child processes) or
// the executable is one of the project's test or benchmark programs.
bool measurement_run();

}  // namespace quorvel::platform
