#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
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

  // The fetch and the hand-over to the installer framework. The answers
  // below are those of an updater without a working framework.
  // An update is offered (`_pending`), and its package is fetched.
  virtual bool pending() const { return false; }
  virtual bool downloaded() const { return false; }
  // A fully fetched package lies on disk.
  virtual bool paket_bereit() { return false; }
  // Fetches the pending update in the background; errors stay silent.
  virtual void download_quiet() {}
  // Hands the fetched package over silently, with restart of the new
  // version; false when nothing was handed over. After true the caller
  // must end the program in order.
  virtual bool apply_quiet_and_restart() { return false; }
  // Fetches and applies on a worker and returns at once; false when it did
  // not start. `on_error` gets the updater's own message.
  virtual bool apply_and_restart(std::function<void(const std::string& meldung)> /*on_error*/) { return false; }

  // The offered update is older than this version, and the signed policy
  // allows going back to it.
  std::atomic<bool> last_downgrade{false};

  // What the worker of a full update reports, all on that worker.
  struct Rueckrufe {
    std::function<void(const std::string& meldung)> on_error;
    std::function<void(int prozent)> on_progress;
    std::function<void(const std::string& phase)> on_phase;
    std::function<void()> on_exit;
    // Runs after the package is fetched and verified; the package is
    // installed only when it returns.
    std::function<void()> before_apply;
  };
  virtual bool apply_and_restart(const Rueckrufe& /*rueckrufe*/) { return false; }
  // At quit: hands a fetched package that was not handed over yet to the
  // installer framework, which applies it silently once this process has
  // ended, without starting the program again.
  virtual void apply_on_exit() {}
};

}  // namespace quorvel::update
