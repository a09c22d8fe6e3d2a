#pragma once

#include <cstdint>
#include <optional>

#include "platform/result.h"

// A new, independent run of this very executable, without arguments: the
// current run's arguments belong to the run that failed. Test and measurement
// runs record the start instead of making it.
namespace quorvel::platform {

// Does not wait for the new process, and hands it no descriptor of ours (so
// it never holds the single-instance socket). The failure carries a Windows
// error number.
Result<bool> start_self_again();

// Test seams: how many starts were recorded, and a failure the next starts
// answer with (none: they succeed).
int sim_self_restarts();
void sim_self_restart_fails(std::optional<std::uint32_t> error);
void sim_self_restart_reset();

}  // namespace quorvel::platform
