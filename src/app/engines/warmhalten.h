#pragma once

#include <functional>
#include <optional>
#include <thread>

#include "core/einstellungen.h"

// Whether the speech model stays loaded instead of being unloaded after the
// idle time: only where it runs on a graphics card with enough dedicated
// memory. Decided once per configuration and stored in `modell_warmhalten`;
// the start never waits for the graphics inventory.
namespace quorvel::app_engines {

// The graphics inventory as far as the decision looks at it.
struct GpuAdapter {
  std::optional<double> vram_gb;  // dedicated memory
};
struct GpuBestand {
  std::optional<GpuAdapter> bester;  // the adapter with the most dedicated memory
};
// The cached inventory, waiting up to `warte` seconds for it; none while it
// is not ready.
using BestandsQuelle = std::function<std::optional<GpuBestand>(double warte)>;

// The stored decision, or the decision now (stored with it) when the
// inventory answers within `warte`; false without storing when it does not.
// Never throws.
bool warmhalten_entscheiden(config::Einstellungen& cfg, const BestandsQuelle& bestand, double warte = 3.0) noexcept;

// The hardware detection's inventory of this machine.
BestandsQuelle gpu_bestand_quelle();

// Decides at once and, when the inventory was not ready, once more on the
// owned thread "warmhalten", which the quit sequence ends with `beenden`.
class Warmhalten {
 public:
  explicit Warmhalten(BestandsQuelle bestand) : bestand_(std::move(bestand)) {}
  ~Warmhalten() { beenden(); }
  Warmhalten(const Warmhalten&) = delete;
  Warmhalten& operator=(const Warmhalten&) = delete;

  // `cfg` must outlive the thread. A thread that cannot start throws.
  void starten(config::Einstellungen& cfg);
  // Waits for the thread's decision (at most the inventory's wait).
  void beenden() noexcept;

 private:
  BestandsQuelle bestand_;
  std::jthread faden_;
};

}  // namespace quorvel::app_engines
