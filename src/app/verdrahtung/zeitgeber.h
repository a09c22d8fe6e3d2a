#pragma once

// The controller's timers come from the shared factory of the Qt core layer;
// the names stay here so the wiring reads as before.
#include "core/qt/zeitgeber.h"

namespace quorvel::verdrahtung {
using zeitgeber::qt_zeitgeber;
using zeitgeber::Takt;
using zeitgeber::uhr_zeitgeber;
using zeitgeber::Zeitgeber;
}  // namespace quorvel::verdrahtung
