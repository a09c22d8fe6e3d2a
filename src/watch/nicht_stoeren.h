#pragma once

#include <array>
#include <functional>

// Whether the user must not be disturbed now, and how long no input came;
// read-only and best effort. Only the system's own answer counts, never a
// comparison of window and screen sizes. Nothing here raises; an answer the
// system cannot give never lets a disturbance through.
namespace quorvel::nicht_stoeren {

inline constexpr int QUNS_NICHT_ANWESEND = 1;
inline constexpr int QUNS_BESCHAEFTIGT = 2;
inline constexpr int QUNS_D3D_EXKLUSIV = 3;
inline constexpr int QUNS_PRAESENTATION = 4;
inline constexpr int QUNS_NIMMT_HINWEISE = 5;
inline constexpr int QUNS_RUHEZEIT = 6;
inline constexpr int QUNS_STORE_APP = 7;
inline constexpr std::array<int, 4> LAGEN_STOEREND = {QUNS_BESCHAEFTIGT, QUNS_D3D_EXKLUSIV, QUNS_PRAESENTATION,
                                                      QUNS_STORE_APP};

// The system's notification state; 0 when it cannot be read (unknown, not
// "all clear").
int benachrichtigungs_lage() noexcept;
// Busy, full-screen Direct3D, presentation or a full-screen app.
bool stoerung_verboten(const std::function<int()>& lage_probe = benachrichtigungs_lage) noexcept;
// Seconds since the last keyboard or mouse input, right across a wrap of the
// 32-bit tick count; 0.0 when unknown, so the user then counts as active.
double leerlauf_sekunden() noexcept;

}  // namespace quorvel::nicht_stoeren
