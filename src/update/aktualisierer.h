#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <string>

// The update feed client as the controller's version check uses it. The
// check runs on a worker and sets `last_critical` there while the update
// display reads it, so the flag is atomic.
namespace quorvel::update {

class Aktualisierer {
 public:
  virtual ~Aktualisierer() = default;

  // The next offered update is mandatory.
  std::atomic<bool> last_critical{false};

  // The version the feed offers; empty when none.
  virtual std::string available_version() const = 0;
  // The update policy of the verified notice `pay` (null: none) for this
  // device, with at least `sperren` and `ziel`; never raises.
  virtual nlohmann::ordered_json richtlinie_auswerten(const nlohmann::ordered_json& pay) = 0;
};

}  // namespace quorvel::update
