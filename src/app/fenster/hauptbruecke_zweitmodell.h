#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "models/model_manager/koordination.h"

// The second recogniser's download as the settings panel sees it: one run at
// a time, its progress, cancel and outcome. Only the interface thread writes
// these; the run's worker reads its own cancel request and the adopted
// percentage through the shared atomics.
namespace quorvel::fenster {

// The user's cancel of the download, seen inside the run: a decision, never
// a download error nor a fallback reason. The download layer lets it pass.
class _ParakeetAngehalten : public model_manager::Abgebrochen {};

struct ZweitmodellFelder {
  bool laeuft = false;
  // The current or last run is a load alongside the first recogniser.
  bool mitgeladen = false;
  // Kind of the last run's failure; empty when it did not fail.
  std::string fehler;
  bool abgebrochen = false;
  // Number of the current run; a report of another run changes nothing.
  long long lauf = 0;
  std::shared_ptr<std::atomic<int>> pct = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<std::atomic<bool>> abbruch = std::make_shared<std::atomic<bool>>(false);
};

// The whole percentage of done / total, within 0..100; -1 while the total
// is unknown (0).
int zweitmodell_prozent(std::int64_t done, std::int64_t total) noexcept;

}  // namespace quorvel::fenster
