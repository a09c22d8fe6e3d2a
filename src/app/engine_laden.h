#pragma once

#include "dictation/engines/recogniser.h"
#include "platform/clock.h"

// Loading the recogniser with the load time booked apart from recognition:
// a first load is a real wait for the user but no computing speed.
namespace quorvel::start {

// The performance tracker's booking of one load.
class Ladebuch {
 public:
  virtual ~Ladebuch() = default;
  virtual void record_load(double load_ms, double wait_ms) = 0;
};

// The caller holds the recognition lock and read `warten_seit` (seconds on
// `uhr`) before it began to wait for it. Load errors reach the caller; the
// booking goes to the recording's tracker, else the controller's, and never
// fails the load.
void lade_engine_gemessen(recogniser::Recogniser& engine, double warten_seit, Ladebuch* aufnahme_perf,
                          Ladebuch* perf, platform::Clock& uhr);

}  // namespace quorvel::start
