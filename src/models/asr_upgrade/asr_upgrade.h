#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/config.h"
#include "models/asr_policy.h"
#include "models/downloader/fortschritt.h"
#include "models/model_manager.h"
#include "models/model_manager/koordination.h"
#include "platform/arbeitsfaeden.h"
#include "platform/clock.h"
#include "platform/uhr_ereignis.h"

// The user's upgrade of this device's recogniser to the full large-v3
// profile, and the way back to the recogniser that ran before. Files are
// fetched and verified while the running recogniser keeps serving
// dictations; the exclusive switch is handed to the dictation controller
// only when no dictation runs. Every change of state reaches the display
// through `changed` and a line of the update log.
namespace quorvel::asr_upgrade {

inline constexpr platform::Micros PUBLIZIER_ABSTAND{200'000};
inline constexpr platform::Micros QUOTE_GUELTIG_S{2'000'000};
inline constexpr std::int64_t PRUEFBALKEN_AB = 67108864;
inline constexpr std::array<std::string_view, 5> BESCHAEFTIGT = {"download", "verifying", "waiting", "loading",
                                                                 "cleanup"};
// How often a prepared switch is tried again while it cannot happen.
inline constexpr platform::Micros WARTE_TAKT{250'000};

// Used when no catalogue translates the failure sentence.
inline constexpr std::string_view FEHLER_SATZ =
    "Pelko konnte nicht aktualisiert werden. Die bisherige Erkennung bleibt erhalten.";
inline constexpr std::string_view RUECKKEHR_TEXT = "modell rueckkehr auf bisheriges Pelko gestartet";

// A recording started between the idle test and the exclusive switch.
class ActivationBusy : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "[----] update: HH:MM:SS <text>" in quorvel.log of the app data folder.
// Callers pass state names, byte counts, codes and fixed sentences only.
void protokoll(std::string_view text) noexcept;

// "E-104" when the disk ran full, "E-201" for every other failure.
std::string fehlercode(const std::exception_ptr& exc);

using Json = nlohmann::ordered_json;
using Patch = asr_policy::Patch;

// What an upgrade or return would make active: the target's `model_id`
// (null when the entry has none), then `backend`, `engine_variant`,
// `whispercpp_model`, `model`, `model_size` and `asr_profile` as set.
using Kontext = std::array<Json, 7>;

// Bytes still to download and free space the download needs; none when it
// cannot be computed.
using Quote = std::optional<std::pair<std::int64_t, std::int64_t>>;

// What the display shows; built anew on every request.
struct Status {
  bool available = false;
  bool applicable = false;
  bool busy = false;
  std::string state;
  std::int64_t done = 0;
  std::int64_t total = 0;
  std::int64_t verify_done = 0;
  std::int64_t verify_total = 0;
  std::optional<std::int64_t> missing_bytes;
  std::optional<std::int64_t> required_bytes;
  std::string error;
  std::string active_profile;
  bool approved = false;
  bool previous_files_removed = false;
  bool can_rollback = false;
  bool operator==(const Status&) const = default;
};

// The dictation controller's operations and the services the service reads.
struct Hooks {
  // Makes every file of the target settings present and verified,
  // reporting through the progress callable; raises on failure or cancel.
  std::function<void(const Json& target, const downloader::Progress& report)> provision;
  // The exclusive switch to the patched settings; ActivationBusy when a
  // recording came in between.
  std::function<void(const Patch& patch)> activate;
  std::function<bool()> is_busy;
  // Saves and proves that the given values reached the disk. Empty: the
  // settings object's own save.
  std::function<void(const Json& werte)> save;
  // Verifies the target's files already on disk, never downloading; the
  // runtime variant it verified, or none. `progress` raises
  // model_manager::Abgebrochen once the service is going away.
  std::function<std::optional<std::string>(const Json& target, const downloader::Progress& progress)> inspect;
  // Removes the files the switch replaced.
  std::function<void()> cleanup;
  // The interface text of a key; empty: the key itself.
  std::function<std::string(std::string_view key)> t;
  // Byte quotes of the model files and of the pinned runtime of a variant;
  // empty: the model manager's and the engine provisioning's.
  std::function<model_manager::Plan(model_manager::Lang lang, std::string_view backend, std::string_view profile)>
      model_plan;
  std::function<Json(const std::string& variant)> runtime_plan;
  // Empty: the machine's monotonic clock.
  std::shared_ptr<platform::Clock> uhr;
};

class UpgradeService {
 public:
  UpgradeService(config::Config& cfg, Hooks hooks);
  // Cancels what runs and joins the service's threads.
  ~UpgradeService();
  UpgradeService(const UpgradeService&) = delete;
  UpgradeService& operator=(const UpgradeService&) = delete;

  // Receives every status record; may be called from any thread and must
  // return at once.
  void set_changed(std::function<void(const Status&)> changed);

  Status info();
  // Starts the inspection of the files already present, once per target.
  void refresh_quote();
  void set_runtime_variant(const std::string& variant);

  // The user's upgrade: true when a preparation worker was started.
  bool start();
  // Records the agreement, fetches and verifies the target and leaves its
  // patch pending ("waiting"); any other end state means nothing is
  // prepared. Raises nothing.
  void prepare_inline(bool reset_cancel = true);
  // Tries the switch every WARTE_TAKT until it happened, failed, nothing
  // is pending or a cancel came.
  void _await_activation();
  bool activate_pending();
  // False while the switch or the cleanup runs; they then finish.
  bool cancel();
  // Clears the cancel flag for a preparation a caller runs with
  // `prepare_inline(false)`, so that caller decides under its own lock
  // whether an earlier cancel still counts.
  void reset_cancel() { _cancel.loeschen(); }

  // The one-time automatic return of large-v3 users; true when started.
  bool rueckkehr();
  // The user's rollback to `asr_previous` (no patch), or a restore of the
  // given patch; true when a restore worker was started.
  bool rollback(std::optional<Patch> patch = std::nullopt);

  // Waits up to `frist_s` seconds of real time for the worker and the
  // inspection to end; true when none runs.
  bool warten(double frist_s);

  // ---- reporting (the hooks of every download) -----------------------
  void _publish(const std::string& state = {}, const std::string& error = {});
  void _progress(std::int64_t done, std::int64_t total);
  void _verify_progress(std::int64_t done, std::int64_t total);
  void _phase(const std::string& state);
  Kontext _context();
  void _failure(const std::exception_ptr& exc);

 private:
  Quote _quote();
  Quote _quote_zwischengespeichert();
  bool quote_bereit(const Quote& quote);
  bool beschaeftigt() const;
  std::optional<std::string> variante();
  Json ziel(const Patch& patch);
  downloader::Progress bericht();
  void speichern(const std::string& key, const std::string& wert);
  void pruefen(Kontext kontext, Json ziel);
  void restore(Patch patch);
  void _background();

  config::Config& cfg;
  Hooks hooks_;
  std::shared_ptr<platform::Clock> uhr_;

  std::recursive_mutex _lock;
  std::mutex changed_m_;
  std::function<void(const Status&)> changed;
  platform::UhrEreignis _cancel;
  std::string _state = "idle";
  std::string _error;
  std::int64_t _done = 0;
  std::int64_t _total = 0;
  std::int64_t _vdone = 0;
  std::int64_t _vtotal = 0;
  platform::Micros _publiziert{0};
  std::optional<std::pair<platform::Micros, Quote>> _quote_cache;
  std::optional<Patch> _pending;
  std::optional<Kontext> _operation;
  std::optional<Patch> _rollback_patch;
  bool _rueckkehr_laeuft = false;
  // From taking the patch until the switch has ended: cancel is refused,
  // so an accepted cancel never meets a switch that goes on anyway.
  bool schalten_ = false;
  std::optional<std::string> _runtime_variant;
  std::optional<Kontext> _quote_context;
  std::atomic<bool> stopp_{false};

  platform::Arbeitsfaeden::Griff _thread;
  platform::Arbeitsfaeden::Griff _quote_thread;
  platform::Arbeitsfaeden faeden_;
};

}  // namespace quorvel::asr_upgrade
