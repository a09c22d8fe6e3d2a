#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

// Whether the voice notes' own title model inside a local Ollama counts now:
// it was set, and the feature itself used it within the last five minutes.
namespace quorvel::sprachnotizen::verbrauch {

inline constexpr double TITEL_FENSTER_S = 300.0;

// (Ollama address, model name).
using TitelModell = std::pair<std::string, std::string>;

class TitelKiStand {
 public:
  // Monotonic seconds; none: the process's steady clock.
  explicit TitelKiStand(std::function<double()> uhr = {});

  // None switches counting off; the last use is kept.
  void einstellen(std::optional<TitelModell> lokal);
  void genutzt();
  // The model to count now: set, and used at most TITEL_FENSTER_S ago.
  std::optional<TitelModell> jetzt_zaehlen() const;

 private:
  mutable std::mutex lock_;
  std::optional<TitelModell> lokal_;
  std::optional<double> genutzt_;
  std::function<double()> uhr_;
};

// Whether a name Ollama reports is that model: white space off both ends,
// lower-cased, ":latest" added where no tag is given.
bool gleiches_modell(const std::string& a, const std::string& b);

// The process's steady clock in seconds, the meter's default clock.
double monotone_sekunden();

}  // namespace quorvel::sprachnotizen::verbrauch
