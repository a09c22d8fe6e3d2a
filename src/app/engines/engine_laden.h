#pragma once

#include "dictation/engines/recogniser.h"
#include "models/perf_tracker.h"
#include "platform/clock.h"

// Loading the recogniser with the load time booked apart from recognition:
// a first load is a real wait for the user but no computing speed.
namespace quorvel::app_engines {

// The caller holds the recognition lock and read `warten_seit` (seconds on
// `uhr`) before it began to wait for it. Load errors reach the caller; the
// booking goes to the recording's tracker, else the controller's, and never
// fails the load.
void lade_engine_gemessen(recogniser::Recogniser& engine, double warten_seit, telemetry::PerfTracker* aufnahme_perf,
                          telemetry::PerfTracker* perf, platform::Clock& uhr);

}  // namespace quorvel::app_engines
