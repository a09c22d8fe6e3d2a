#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/bote.h"
#include "core/einstellungen.h"
#include "models/asr_upgrade/asr_upgrade.h"
#include "platform/arbeitsfaeden.h"
#include "platform/clock.h"
#include "platform/uhr_ereignis.h"
#include "update/aktualisierer.h"
#include "update/native_anzeige.h"

// One program update carried across the restart: the updater fetches,
// verifies and installs the package, the recogniser upgrade service
// prepares and switches the model, and the job joins the two through the
// one job file that the old version writes and the new version finishes.
namespace quorvel::app_update {

using Json = nlohmann::ordered_json;

// The three leading numbers of a version; empty for no version.
using Tupel = std::vector<std::uint64_t>;

// app-update.json in the product's local application-data folder.
std::filesystem::path job_path();

// "1.0.50", "1.0.50-rc.1" and "1.0.50+7" all give {1, 0, 50}; anything
// else, also a number group beyond 64 bits, gives the empty triple.
Tupel version_tuple(const Json& wert);

// 64 hex digits naming the large-v3 model files of the configured language
// and the backend, equal in every version for equal catalogues.
std::string model_fingerprint(const config::Quelle& cfg);

// The job file could not be confirmed by reading it back.
class NichtBestaetigt : public std::system_error {
 public:
  NichtBestaetigt() : std::system_error(std::make_error_code(std::errc::io_error)) {}
  const char* what() const noexcept override { return "Updateauftrag nicht bestätigt"; }
};

// The job file. Every read and write holds the store's lock; a write reads
// back under it, so no other thread writes between rename and confirmation.
class JobStore {
 public:
  explicit JobStore(std::optional<std::filesystem::path> path = std::nullopt);

  // The valid record in the file, or the empty object; never raises.
  Json read();
  // Replaces the file with `record` and confirms it; raises std::system_error
  // (NichtBestaetigt when the file does not read back as `record`).
  void write(const Json& record);

  const std::filesystem::path path;

 private:
  Json lesen_unter_sperre();
  std::recursive_mutex lock_;
};

// A failure of the job's own steps: a stable kind and the place it was
// raised for the log, the text for whoever catches it.
class Auftragsfehler : public std::runtime_error {
 public:
  explicit Auftragsfehler(const char* text, std::source_location ort = std::source_location::current())
      : std::runtime_error(text), ort_(ort) {}
  const std::source_location& ort() const { return ort_; }

 private:
  std::source_location ort_;
};

class AppUpdate {
 public:
  // Waits on the job's cancel flag for at most the given time; true once
  // the job was cancelled or suspended.
  using Abbruchwarten = std::function<bool(platform::Micros)>;

  struct Optionen {
    std::function<void(const Json& info)> changed;
    std::shared_ptr<JobStore> store;                 // none: the default path
    std::shared_ptr<update::NativeDisplay> bridge;   // none: no native display
    std::function<bool()> is_busy;                   // none: never busy
    // Brings the recogniser back to readiness after the switch, ending its
    // waits once the flag answers true.
    std::function<void(const Abbruchwarten& cancelled)> ensure_ready;
    // Runs the callable and answers true when the recogniser is idle, in
    // one step under the controller's guard; else false.
    std::function<bool(const std::function<void()>& schritt)> begin_handoff;
    std::function<std::string(std::string_view key)> t;  // none: the key
    std::shared_ptr<platform::Clock> uhr;                // none: the machine's
  };

  static constexpr platform::Micros QUOTE_FRIST{90'000'000};
  static constexpr platform::Micros TAKT{100'000};
  static constexpr platform::Micros PULS{1'000'000};
  // How long `suspend` waits for the job's threads, in real time.
  static constexpr platform::Micros ENDE_FRIST{5'000'000};

  // The updater as it stands when a job starts; none: no update can start.
  using Updaterquelle = std::function<std::shared_ptr<update::Aktualisierer>()>;

  // Reads the job file once; starts nothing.
  AppUpdate(config::Einstellungen& cfg, Updaterquelle updater,
            asr_upgrade::UpgradeService& upgrade, std::string current_version, Optionen optionen = {});
  // Cancels what waits and joins the job's threads.
  ~AppUpdate();
  AppUpdate(const AppUpdate&) = delete;
  AppUpdate& operator=(const AppUpdate&) = delete;

  void set_changed(std::function<void(const Json& info)> changed);

  // A copy of the published record.
  Json info();
  // A copy of the current job record; empty: no job.
  Json job();
  bool running() const { return running_.load(); }
  // The interface text of `key` through the job's translator.
  std::string text(std::string_view key) const { return t ? t(key) : std::string(key); }
  bool rueckkehr_gezeigt() const { return rueckkehr_gezeigt_.load(); }
  // The native display the job feeds; none when it has none.
  const std::shared_ptr<update::NativeDisplay>& anzeige() const { return bridge; }

  // ---- before the restart -------------------------------------------
  // Starts a job for the offered version through the updater; `on_exit`
  // goes to the updater unchanged.
  bool start(std::function<void()> on_exit = {});
  // Mirrors the upgrade service's state into the running job.
  void model_changed(const asr_upgrade::Status& status);
  // False during "install", "restart", "model_load" and "model_cleanup".
  bool cancel();
  bool dismiss_error();
  // Ends every wait of the job at quit and joins its threads; the job file
  // keeps its last phase for the next start.
  void suspend();

  // ---- after the restart --------------------------------------------
  bool adopt_installed_update(const std::string& receipt_version);
  bool adopt_pending_pelko();
  bool adopt_rueckkehr();
  bool resume(bool retry = false);
  // The program's own update view is on screen: the native display ends.
  bool overlay_sichtbar();

  // ---- the job's steps (the updater's callbacks) ---------------------
  void _emit(std::optional<std::string> phase = std::nullopt, const Json& werte = Json::object(),
             bool persist = false);
  void _error(std::exception_ptr fehler = nullptr);
  // The updater's error callback: its message is never logged.
  void _error_meldung();
  bool _valid_model();
  asr_upgrade::Status _wait_quote();
  void _stage();
  void _before_apply();
  void _start_heartbeat();

 private:
  // A key of a record as text ("" unless a text) and as a truth (only true).
  static std::string text_von(const Json& r, const char* key);
  static bool ja(const Json& r, const char* key);
  // Makes `neu` the job and writes it.
  bool uebernehmen(Json neu);
  // Merges, logs and persists under the lock; the copy to publish.
  Json merken(const std::optional<std::string>& phase, const Json& werte, bool persist);
  void veroeffentlichen(const Json& kopie);
  void fehler_melden(const std::string& zeile);
  Json neuer_auftrag(const std::string& version, bool includes_pelko, const std::string& phase);
  Json kontext_jetzt();
  bool model_oder_rueckkehr();
  void work();
  void _zurueck();
  void pulse();
  platform::Arbeitsfaeden::Griff starten(std::function<void()> arbeit);

  config::Einstellungen& cfg;
  Updaterquelle updater;
  asr_upgrade::UpgradeService& upgrade;
  const std::string current_version;
  std::shared_ptr<JobStore> store;
  std::shared_ptr<update::NativeDisplay> bridge;
  std::function<bool()> is_busy;
  std::function<void(const Abbruchwarten&)> ensure_ready;
  std::function<bool(const std::function<void()>&)> begin_handoff;
  std::function<std::string(std::string_view)> t;
  std::shared_ptr<platform::Clock> uhr_;

  // Guards `job_`, `_info`, the persisting of a phase, the cancel check
  // before the preparation and the thread handles.
  std::recursive_mutex lock;
  platform::UhrEreignis cancelled;
  std::atomic<bool> running_{false};
  bool _uebergabe_moeglich = false;
  std::atomic<bool> rueckkehr_gezeigt_{false};
  // Worked out by `resume` for its worker.
  bool zurueck_ = false;
  bool zeigt_ = false;
  Json job_;
  Json _info;
  std::mutex changed_m_;
  std::function<void(const Json&)> changed;

  platform::Arbeitsfaeden::Griff _thread;
  platform::Arbeitsfaeden::Griff _heartbeat_thread;
  platform::Arbeitsfaeden faeden_;

  // What the updater's worker reaches the job through, never `this`
  // itself: the worker belongs to the updater and may call after the job
  // is gone. The destructor cuts it and waits for a callback that runs.
  const std::shared_ptr<quorvel::Bote<AppUpdate>> bote_ = std::make_shared<quorvel::Bote<AppUpdate>>(this);
};

}  // namespace quorvel::app_update
