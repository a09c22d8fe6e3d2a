#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <functional>
#include <string>
#include <vector>

// The update feed client as the controller uses it. The check runs on a
// worker and sets `last_critical` there while the update display reads it,
// so the flag is atomic. Every answer below is that of an updater without a
// working installer framework, which is what this build has: it offers
// nothing, fetches nothing and reports every check as unreachable.
namespace quorvel::update {

// The folder the installer framework's update program replaces: the program
// folder, or its parent when the program folder is named "current" (in any
// case), absolute; empty when the program folder cannot be determined.
std::string installations_wurzel() noexcept;
std::string installations_wurzel_von(const std::filesystem::path& programmordner) noexcept;
// Test seam: the program folder in place of the real one; none restores it.
void setze_programmordner(std::optional<std::filesystem::path> ordner);

// The feed's versions.json as an object, or none on any failure. Blocks for
// up to `timeout` seconds: never on the interface thread.
std::optional<nlohmann::ordered_json> versions_manifest(double timeout = 8.0);
// Test seam: the feed's base address in place of the build's.
void setze_feed_url(std::optional<std::string> url);

class Aktualisierer {
 public:
  virtual ~Aktualisierer() = default;

  // The next offered update is mandatory.
  std::atomic<bool> last_critical{false};
  // The outcome of an update attempt: result word, target version, code.
  // Set once at construction, before the first check.
  std::function<void(const std::string& ergebnis, const std::string& nach, const std::string& code)> bericht;

  // At most six change sentences of `version` from the feed's manifest, in
  // German for a language starting with "de" (else, and as its fallback,
  // the general list); empty on any failure. Blocks on the network.
  std::vector<std::string> release_notes(const std::string& version, const std::string& sprache = "") const;

  // The version the feed offers; empty when none.
  virtual std::string available_version() const { return {}; }
  // Runs one check of the feed: `on_update` gets the offered version (empty
  // for none), `on_lage` the situation ("verfuegbar", "aktuell",
  // "unerreichbar") and its reason. A working updater calls both from its
  // own worker; without a framework both run at once on the caller's thread.
  using BeiAngebot = std::function<void(const std::string& version)>;
  using BeiLage = std::function<void(const std::string& lage, const std::string& grund)>;
  virtual void check_async(BeiAngebot on_update, BeiLage on_lage);
  // Seconds since the epoch of the last failed quiet download, 0 for none.
  virtual std::int64_t laden_fehler() const { return 0; }
  // From now on only a package of `ziel` with exactly this checksum counts.
  virtual void setze_signierten_hash(const std::string& /*ziel*/, const std::string& /*sha256*/) {}
  // Stops the target version `ziel`; the empty text lifts the stop.
  virtual void setze_gestoppt(const std::string& /*ziel*/) {}

  // The fetch and the hand-over to the installer framework.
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
