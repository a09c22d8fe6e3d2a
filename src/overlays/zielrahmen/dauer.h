#pragma once

#include <optional>

#include "platform/win32_types.h"

// The lasting glow frame around the target window of a running dictation.
// Its drawing loop is not here yet, so no lasting frame ever runs: a stop and
// a new target find nothing to act on.
namespace quorvel::zielrahmen {

// Asks the running lasting frame to come down; returns at once.
void dauer_stop() noexcept;
// Hands the running lasting frame a new target; nothing when none runs.
void dauer_ziel(std::optional<platform::Hwnd> hwnd) noexcept;

}  // namespace quorvel::zielrahmen
