#pragma once

#include <functional>
#include <optional>
#include <string>

#include "dictation/injection/injector/zwischenablage_rueckweg.h"
#include "platform/clock.h"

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

// When an order placed now is carried out: _RESTORE_NACH from now.
platform::Micros _faellig();

// The frame every hand-back job shares: its marker on the thread, the wait
// for its moment on the shutdown event, then `arbeit`; an unexpected failure
// is logged after `abbruch` and told to the user, never passed on; `schluss`
// runs in every case.
void _rueckgabe_job(RueckgabeMarke marke, platform::Micros faellig, const std::string& abbruch,
                    const std::function<void()>& arbeit, const std::function<void()>& schluss);

}  // namespace quorvel::injector
