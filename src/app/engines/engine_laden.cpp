#include "app/engines/engine_laden.h"

#include "app/verdrahtung/app_log.h"

namespace quorvel::app_engines {

void lade_engine_gemessen(recogniser::Recogniser& engine, double warten_seit, telemetry::PerfTracker* aufnahme_perf,
                          telemetry::PerfTracker* perf, platform::Clock& uhr) {
  const bool war_geladen = engine.loaded();
  const double start = uhr.seconds();
  engine.ensure_loaded();
  if (war_geladen || !engine.loaded()) return;
  telemetry::PerfTracker* buch = aufnahme_perf ? aufnahme_perf : perf;
  if (!buch) return;
  try {
    buch->record_load((uhr.seconds() - start) * 1000.0, (start - warten_seit) * 1000.0);
  } catch (...) {
    verdrahtung::log_internal("ladezeit_messen", std::current_exception());
  }
}

}  // namespace quorvel::app_engines
