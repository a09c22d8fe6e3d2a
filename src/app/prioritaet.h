#pragma once

#include <chrono>

// The interactive start runs above normal priority until its window stands,
// so programs beside it are not slowed for longer than the start. The first
// lowering acts; a priority the user changed in between stays.
namespace quorvel::start {

inline constexpr double PRIORITAET_FRIST_S = 60.0;

// Raises unless QUORVEL_PRIORITAET is "normal" (trimmed, any case), and
// lowers again after `frist_s` in any case. True when raised.
bool prioritaet_anheben(double frist_s = PRIORITAET_FRIST_S) noexcept;
// True when it lowered.
bool prioritaet_nach_start() noexcept;

// Test seam: stops the timer and forgets that the start raised.
void prioritaet_zuruecksetzen() noexcept;

}  // namespace quorvel::start
