#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>

// The in-process gate that lets a recording go before the live preview:
// the system grants one duplication grab per process, so from the moment a
// recording begins until it ends no preview may open one, and a preview
// holding one gives it up. Pure bookkeeping; it opens and closes nothing.
namespace quorvel::platform {
class Clock;
}

namespace quorvel::dd_teilen {

class Tor {
 public:
  explicit Tor(std::shared_ptr<platform::Clock> uhr);

  // Raises the recording count (it stays raised whatever the answer) and
  // waits until no preview grab is registered or `warte_s` has passed; one
  // deadline for the whole wait, wake-ups do not restart it.
  bool aufnahme_beginnt(double warte_s = 2.0);
  // Never takes the count below 0.
  void aufnahme_endet();
  bool vorschau_darf();
  // Tests the count again under the lock, so a recording that began after
  // vorschau_darf() still wins.
  bool vorschau_offen(std::uint64_t kennung);
  void vorschau_zu(std::uint64_t kennung);

 private:
  std::shared_ptr<platform::Clock> uhr_;
  std::mutex sperre_;
  std::condition_variable bed_;
  long aufnahmen_ = 0;
  std::set<std::uint64_t> offen_;
};

// The process's one gate, on the machine clock.
Tor& tor();

}  // namespace quorvel::dd_teilen
