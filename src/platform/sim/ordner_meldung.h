#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/ordner_meldung.h"

// The simulated folder change notification: the test says when a folder
// changed, and which step fails next.
namespace quorvel::platform::sim {

class OrdnerMeldungen : public ordner_meldung::Backend,
                        public std::enable_shared_from_this<OrdnerMeldungen> {
 public:
  OrdnerMeldungen();
  ~OrdnerMeldungen() override;
  std::unique_ptr<ordner_meldung::Meldung> beobachten(const std::filesystem::path& ordner) override;

  // Signals every armed notification.
  void aendern();
  // The next n set-ups, waits or re-armings fail.
  std::atomic<int> einrichten_scheitert{0};
  std::atomic<int> warten_scheitert{0};
  std::atomic<int> neu_scharf_scheitert{0};

  // Every folder a notification was set up on, in order.
  std::vector<std::filesystem::path> beobachtet() const;
  int neu_scharf_zahl() const;
  // Until `n` re-armings happened in all (the watcher has compared after
  // them); false after `frist_s`.
  bool warte_auf_neu_scharf(int n, double frist_s = 60.0) const;
  bool warte_auf_beobachtet(std::size_t n, double frist_s = 60.0) const;
  // Until `n` waits began in all (the watcher is idle again).
  bool warte_auf_warten(int n, double frist_s = 60.0) const;
  int warten_zahl() const;

  struct Zustand;

 private:
  std::shared_ptr<Zustand> z_;
};

}  // namespace quorvel::platform::sim
