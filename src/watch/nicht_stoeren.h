#pragma once

// Whether the user must not be disturbed now, and how long no input came.
// Neither raises; an answer the system cannot give never lets a
// disturbance through.
namespace quorvel::nicht_stoeren {

// Busy, full-screen Direct3D, presentation mode or a full-screen app;
// false when the state cannot be read.
bool stoerung_verboten() noexcept;
// Seconds since the last keyboard or mouse input; 0.0 when unknown, so the
// user then counts as active.
double leerlauf_sekunden() noexcept;

}  // namespace quorvel::nicht_stoeren
