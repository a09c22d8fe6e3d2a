#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/update_rahmen.h"

namespace quorvel::config {
class Einstellungen;
}

// The update feed client: checks the feed, keeps the offered update with the
// signed target checksums and the stopped target, fetches the package (first
// resumably with our own downloader, then through the installer framework),
// checks it against the signed notice and hands it to the framework's update
// program under the machine-wide update lock. Only the packaged program has
// a framework client; without one every check is "unerreichbar" and nothing
// is fetched or applied.
//
// The fields are read by the interface thread while the workers write them,
// so every one of them is atomic or kept under `m_`. Workers belong to this
// object: its destruction asks them to stop and waits for them.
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
// The feed's base address (the build's, or the test's).
std::string feed_basis();

using Json = nlohmann::ordered_json;

// The framework's description of an offered full release, as an object
// with the release under "TargetFullRelease" (Version, FileName, Filesize,
// SHA256), and back.
Json beschreibung(const platform::UpdateFreigabe& freigabe);
platform::UpdateFreigabe freigabe_aus(const Json& info);
// The offered release's version; empty when unreadable.
std::string ziel_version(const Json& info);
// Its SHA-256, trimmed and lower-case; empty when unreadable.
std::string feed_sha256(const Json& info);
// (file name, size) of the offered release; ("", 0) when unreadable.
std::pair<std::string, std::int64_t> feed_datei(const Json& info);
// The package's download address: the feed's base without trailing "/",
// one "/", the file name percent-encoded.
std::string paket_url(const std::string& dateiname);
// `<installation root>/packages`; empty without a root.
std::string pakete_ordner();
// A file name the feed may name: [A-Za-z0-9][A-Za-z0-9._-]*.
bool paketname_gueltig(const std::string& name);
// The digits of the first three dot-separated parts (saturating), padded
// with zeros.
std::array<long long, 3> _ver_tuple(const std::string& v);

// Removes this process's run marker and notes the reason in absturz.log
// before a wanted hard end; `appdata` empty: the program's folder. Never
// raises.
void _laufmarke_vor_hartem_ende(const std::string& grund, const std::filesystem::path& appdata = {}) noexcept;

// Runs the framework's start routine (ours has none: its work is done by
// the update program) and keeps the framework's uninstall box away through
// `kasten_abstellen`. Never raises.
void startup_hook(const std::function<void()>& kasten_abstellen) noexcept;

// Stable name of an error's kind for reports and reasons.
std::string fehlerart(const std::exception& e);

// Everything the updater takes from its surroundings; the defaults are the
// program's own.
struct AktualisiererUmgebung {
  // The framework client; none without one. Raising: it failed to set up.
  std::function<std::unique_ptr<platform::UpdateManager>()> manager;
  std::string installiert;
  std::string kanal;
  bool gepackt = false;
  std::function<std::int64_t()> jetzt;  // seconds since 1970
  // Ends the process at once with this code, no clean-up.
  std::function<void(int)> hart_beenden;
  // The quiet download's own transfer (our resumable downloader).
  std::function<void(const std::string& url, const std::filesystem::path& ziel, const std::string& sha256,
                     std::optional<std::int64_t> groesse, const std::function<void(std::int64_t, std::int64_t)>& fortschritt,
                     std::stop_token stop)>
      vorladen;
  // The notice information for the package check (killswitch.evaluate's
  // second element); raising: none.
  std::function<Json()> aushang;
  // The kill-switch status of the installed version; raising: unknown.
  std::function<std::string()> ks_status;
  // The cached verified notice payload, or null.
  std::function<Json()> payload;
  std::filesystem::path appdata;
  // Seconds from the hand-over to the forced end of the process.
  double frist_s = 8.0;
};
// The program's surroundings for `cfg`.
AktualisiererUmgebung standard_umgebung(config::Einstellungen* cfg);

class Updatesperre;

class Aktualisierer {
 public:
  static constexpr const char* LAGE_VERFUEGBAR = "verfuegbar";
  static constexpr const char* LAGE_AKTUELL = "aktuell";
  static constexpr const char* LAGE_UNERREICHBAR = "unerreichbar";
  static constexpr const char* PHASE_LADEN = "download";
  static constexpr const char* PHASE_EINSPIELEN = "install";
  static constexpr const char* PHASE_NEUSTART = "restart";
  static constexpr double FRIST_BIS_ENDE_S = 8.0;

  // Without a framework client (a development run, a test fake).
  Aktualisierer();
  explicit Aktualisierer(config::Einstellungen* cfg);
  Aktualisierer(config::Einstellungen* cfg, AktualisiererUmgebung umgebung);
  virtual ~Aktualisierer();
  Aktualisierer(const Aktualisierer&) = delete;
  Aktualisierer& operator=(const Aktualisierer&) = delete;

  // The next offered update is mandatory (set by the controller).
  std::atomic<bool> last_critical{false};
  // The offered update is older than the installed version.
  std::atomic<bool> last_downgrade{false};
  // Another process is updating this installation.
  std::atomic<bool> fremdes_update{false};
  // The outcome of an update attempt: result word, target version, code.
  // Set once at construction, before the first check.
  std::function<void(const std::string& ergebnis, const std::string& nach, const std::string& code)> bericht;

  // At most six change sentences of `version` from the feed's manifest, in
  // German for a language starting with "de" (else, and as its fallback,
  // the general list); empty on any failure. Blocks on the network.
  std::vector<std::string> release_notes(const std::string& version, const std::string& sprache = "") const;

  // The version the feed offers; empty when none.
  virtual std::string available_version() const;
  // Runs one check of the feed: `on_lage` gets the situation
  // ("verfuegbar", "aktuell", "unerreichbar") and its reason, then
  // `on_update` the offered version (empty for none), on every path. With a
  // framework client both run on a worker; without one at once on the
  // caller's thread.
  using BeiAngebot = std::function<void(const std::string& version)>;
  using BeiLage = std::function<void(const std::string& lage, const std::string& grund)>;
  virtual void check_async(BeiAngebot on_update, BeiLage on_lage);
  // Seconds since the epoch of the last failed quiet download, 0 for none.
  virtual std::int64_t laden_fehler() const { return laden_fehler_.load(); }
  // From now on only a package of `ziel` with exactly this checksum counts.
  virtual void setze_signierten_hash(const std::string& ziel, const std::string& sha256);
  // Stops the target version `ziel`; the empty text lifts the stop.
  virtual void setze_gestoppt(const std::string& ziel);

  // An update is offered (`_pending`), and its package is fetched.
  virtual bool pending() const;
  virtual bool downloaded() const { return downloaded_.load(); }
  // A fully fetched, checked package lies on disk and was not handed over.
  virtual bool paket_bereit();
  // Fetches the pending update in the background; errors stay silent.
  virtual void download_quiet() { download_quiet(nullptr); }
  void download_quiet(std::function<void()> on_ready);
  // Hands the fetched package over silently, with restart of the new
  // version; false when nothing was handed over. After true the caller
  // must end the program in order.
  virtual bool apply_quiet_and_restart();
  // Fetches and applies on a worker and returns at once; false when it did
  // not start. `on_error` gets the updater's own message.
  virtual bool apply_and_restart(std::function<void(const std::string& meldung)> on_error);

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
  virtual bool apply_and_restart(const Rueckrufe& rueckrufe);
  // At quit: hands a fetched package that was not handed over yet to the
  // installer framework, which applies it silently once this process has
  // ended, without starting the program again.
  virtual bool apply_on_exit();

  // --- the rest of the state, for the controller and the tests ---------
  bool hat_manager() const { return static_cast<bool>(mgr_); }
  std::string init_fehler() const;
  std::int64_t last_checked() const { return last_checked_.load(); }
  bool uebergeben() const { return uebergeben_.load(); }
  bool laedt() const { return laedt_.load(); }
  std::string paket_stand() const;
  std::string paket_grund() const;
  std::string verworfen() const;
  std::string hash_abweichung() const;
  std::string gestoppt() const;
  std::optional<Json> pending_info() const;

  bool _hash_passt(const Json& info, const std::string& version);
  bool _ist_gestoppt(const std::string& version = "") const;
  void _melde_bericht(const std::string& ergebnis, const std::string& nach, const std::string& code = "");
  std::string _installed() const;
  bool _is_downgrade(const std::string& ziel) const;
  bool _rueckstufung_erlaubt(const std::string& ziel) const;
  bool _rueckstufung_abgelehnt(const std::string& ziel) const;
  // Blocks for the whole transfer; true when the package now lies complete
  // and verified in the package folder.
  bool _vorladen(std::function<void(int)> on_progress = {}, std::stop_token stop = {});
  bool _paket_pruefen();
  bool _sperre_nehmen();
  void _sperre_freigeben();
  void _uebergabe_vermerken();
  void _notiere_update();
  // The fraction-or-percentage adapter of the full update's progress.
  static int _prozent(double wert, bool ist_bruch);

  // Waits until every worker has ended (tests; the quit sequence).
  void warte_auf_arbeit();

 private:
  void pruefen(std::uint64_t generation, BeiAngebot on_update, const BeiLage& melde);
  void einspielen_arbeit(const Rueckrufe& r, std::stop_token stop);
  void starte(std::function<void(std::stop_token)> arbeit);

  config::Einstellungen* cfg_ = nullptr;
  AktualisiererUmgebung u_;
  std::unique_ptr<platform::UpdateManager> mgr_;

  mutable std::mutex m_;
  std::optional<Json> pending_;
  std::string available_version_;
  std::string init_fehler_;
  std::map<std::string, std::string> signierte_hashes_;
  std::string hash_abweichung_;
  std::string gestoppt_;
  std::string paket_stand_, paket_grund_, verworfen_;
  std::uint64_t generation_ = 0, fertige_generation_ = 0;

  std::atomic<bool> downloaded_{false};
  std::atomic<bool> uebergeben_{false};
  std::atomic<bool> am_laufen_{false};
  std::atomic<bool> laedt_{false};
  std::atomic<std::int64_t> last_checked_{0};
  std::atomic<std::int64_t> laden_fehler_{0};

  std::mutex sperre_m_;
  std::unique_ptr<Updatesperre> sperre_;

  struct Arbeit {
    std::shared_ptr<std::atomic<bool>> fertig;
    std::jthread faden;
  };
  std::mutex arbeit_m_;
  std::vector<Arbeit> arbeit_;
};

}  // namespace quorvel::update
