#pragma once

#include <functional>
#include <optional>

// The patience of one hand-back: attempts through the attempt gate, 0.25 s
// apart on the shutdown event, for at most _ZURUECK_GEDULD_S from the start
// of the first; once shutdown has started, no attempt after a failed one.
namespace quorvel::injector {

inline constexpr double _RESTORE_NACH = 1.5;
inline constexpr double _ZURUECK_GEDULD_S = 5.0;
inline constexpr double ANLAUF_PAUSE_S = 0.25;

struct Geduld {
  // One attempt: written, not written, or none (a newer order took over).
  std::function<std::optional<bool>()> versuch;
  std::function<void(int anlauf)> geschrieben;
  // `beendet`: shutdown has started.
  std::function<void(int anlaeufe, bool beendet)> aufgegeben;
};

// True when written or superseded, false when given up.
bool _geduldig_zuruecklegen(const Geduld& geduld);

}  // namespace quorvel::injector
