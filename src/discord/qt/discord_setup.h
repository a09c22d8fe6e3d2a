#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "discord/discord_einrichtung.h"
#include "discord/nachweis/kontext.h"

namespace quorvel::discord_pushmute {
class PushMuteGuard;
}

// The guided set-up of Discord's mute key as the settings page drives it:
// its status record, the proof it keeps in discord_setup.json, the actions
// the page sends, the slow steps (Discord, the set-up key, the microphone,
// the listening test, Discord's profile) run one at a time on a worker, and
// its request to switch muting on once Discord is shown to react to the key.
namespace quorvel::discord_einrichtung {

// One measuring phase's microphone.
class SetupRecorder {
 public:
  virtual ~SetupRecorder() = default;
  // False: the microphone did not start; raising says why.
  virtual bool start() = 0;
  // Ends the phase: what the microphone heard, mono.
  virtual std::vector<float> stop() = 0;
  // The level the recorder shows now, where it has one.
  virtual std::optional<double> anzeige_pegel() const { return std::nullopt; }
};

// A job's cancel mark: set by the interface thread, waited on by the job.
class Abbruch {
 public:
  void setzen();
  bool gesetzt() const;
  // Waits at most `sekunden`; true when the mark is set.
  bool warten(double sekunden);

 private:
  mutable std::mutex m_;
  std::condition_variable cv_;
  bool gesetzt_ = false;
};

// The jobs' time: monotonic seconds, and a wait on the cancel mark that
// answers whether it was set. Tests run the jobs on a clock of their own.
struct SetupUhr {
  std::function<double()> jetzt;
  std::function<bool(Abbruch&, double)> warten;
};

using Fortschritt = std::function<void(const std::string&)>;

// The set-up's collaborators; each may be missing. Each reports failure
// by answering false or by raising PushMuteError with its reason key.
struct Adapter {
  std::function<nlohmann::ordered_json()> probe;
  // Gets a level callback (any value, a text read as a number); a recorder
  // for one measuring phase, not started.
  std::function<std::shared_ptr<SetupRecorder>(std::function<void(const QVariant&)>)> recorder_factory;
  std::function<std::shared_ptr<discord_pushmute::PushMuteGuard>()> guard_factory;
  std::function<bool()> open_discord;
  std::function<bool()> send_key;
  // A progress callback for the step names, and whether Discord may be
  // restarted; false: failed, an object: its "hotkeyOwned" (default true).
  std::function<nlohmann::ordered_json(Fortschritt, bool)> install_hotkey;
  std::function<bool(Fortschritt)> remove_hotkey;
};

struct SetupOptionen {
  std::filesystem::path store_path;  // empty: no proof store
  bool preview = false;
  std::optional<std::string> context_id;
  std::vector<std::string> context_aliases;
  Adapter adapter;
  SetupUhr uhr;  // empty: the steady clock
};

struct SetupLauf;
struct SetupPost;

class DiscordSetup : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantMap snapshot READ snapshot NOTIFY snapshotChanged)
  Q_PROPERTY(bool is_busy READ is_busy NOTIFY snapshotChanged)
  Q_PROPERTY(bool busy READ is_busy NOTIFY snapshotChanged)
  Q_PROPERTY(bool previewMode READ previewMode CONSTANT)

 public:
  static constexpr int SCHEMA = 1;
  static constexpr double PHASE_SECONDS = 4.0;
  static constexpr double KEY_DELAY = 8.0;
  static constexpr double OPEN_TIMEOUT = 5.0;
  static constexpr double OPEN_POLL = 0.2;

  DiscordSetup(QObject* parent, SetupOptionen optionen);
  // A service without store and adapters, as the page's bridge builds one
  // for its own tests and previews.
  DiscordSetup(QObject* parent, bool preview, bool profil, bool manual);
  // Cancels a running job and waits for its thread.
  ~DiscordSetup() override;

  QVariantMap snapshot() const { return stand_; }
  // A job runs, a key guard waits for its release, or an activation request
  // is out (or the record says busy, as a caller may set it).
  bool is_busy() const;
  bool previewMode() const { return preview_; }
  bool manual() const { return manual_; }
  const Adapter& adapter() const { return adapter_; }
  const std::optional<std::filesystem::path>& store() const { return store_; }
  const std::string& context_id() const { return context_id_; }
  const std::set<std::string>& context_ids() const { return context_ids_; }

  // Merges `aenderungen` into the record, recomputes `canContinue`, tells
  // the page, also when nothing changed.
  void _update(const QVariantMap& aenderungen);
  // The page's one way to change the set-up: an action name. Dropped
  // without a word when the set-up is occupied or the action does not fit.
  Q_INVOKABLE virtual void dispatch(const QString& aktion);
  // The answer to the activation request; ignored unless one is pending.
  Q_INVOKABLE void activation_result(bool ok);
  // Cancels what runs and waits for the worker at most `timeout` seconds;
  // false: the object must stay alive, its clean-up is still pending.
  bool shutdown(double timeout = 2.0);
  // From any thread: the profile step that really runs now.
  void report_profile_step(int nummer);
  // The same as a callable that stays safe to call after the service is gone.
  std::function<void(int)> step_reporter() const;

  // The jobs.
  void _launch(const QString& aktion);
  void _receive(qint64 generation, const QVariantMap& changes);
  void _complete(qint64 generation, QVariantMap result);
  // Whether a phase's samples hold a voice: finite, peak at least 0.001,
  // RMS at least 0.0001.
  static bool _has_voice(const std::vector<float>& samples) noexcept;
  // The error key for an error text that came out of an adapter.
  static std::string _adapter_error(const std::string& text);

  // The proof store.
  void _load();
  void _load_saved();
  std::vector<QVariant> _beweis_felder() const;
  bool _unveraendert_seit_laden() const;
  bool _persist(const QVariantMap& aenderungen = {});
  bool _write_saved(const QVariantMap& aenderungen = {});

 Q_SIGNALS:
  void snapshotChanged();
  void activationRequested();
  void closed();
  void _message(qint64 generation, const QVariantMap& changes);
  void _finished(qint64 generation, const QVariantMap& result);

 private:
  bool aktion_ausfuehren(const QString& aktion);
  bool profil_aktion(const QString& aktion);
  void aktivierung_erbitten();
  void faden_einholen();
  bool cleanup_guard_steht() const;

  QVariantMap stand_;
  bool preview_ = false;
  bool manual_ = false;
  bool aktivierung_offen_ = false;
  std::optional<std::filesystem::path> store_;
  std::string context_id_;
  std::set<std::string> context_ids_;
  std::optional<std::vector<QVariant>> geladen_;
  Adapter adapter_;
  SetupUhr uhr_;
  qint64 generation_ = 0;
  std::shared_ptr<Abbruch> cancel_;
  std::optional<QString> pending_;
  QString last_action_ = QStringLiteral("refresh");
  bool profile_job_ = false;
  bool auto_enable_ = false;
  bool ohne_neustart_ = false;
  // Shared with the worker: the running generation, the guard whose release
  // failed, and the way back to this object, cut when it goes.
  std::shared_ptr<SetupPost> post_;
  std::shared_ptr<SetupLauf> lauf_;
  std::thread worker_;
};

// A new service owned by `parent` for a settings draft, wired to the real
// microphone, key guard, Discord and profile. Building it only reads: the
// silent renewal of an existing proof, the context, and whether the
// one-click route exists. `manual`: the step-by-step guide alone, which
// never writes Discord's profile.
DiscordSetup* create_setup(QObject* parent, const nlohmann::ordered_json& einstellungen, bool preview,
                           bool manual = false);
// The same over a draft read afresh at each use (the live settings), in
// the proof's and Discord's surroundings `u`.
DiscordSetup* create_setup(QObject* parent, std::function<nlohmann::ordered_json()> entwurf, bool preview,
                           bool manual, const Nachweisumgebung& u);

}  // namespace quorvel::discord_einrichtung

// What the one-click route needs to know of Discord on this computer.
namespace quorvel::discord_profile {

// One-click set-up possible: the built program on Windows with a Discord
// profile folder.
bool available() noexcept;
// Only Discord PTB or Canary is installed.
bool nur_variante() noexcept;
// A Discord process of this user runs now.
bool discord_running() noexcept;

}  // namespace quorvel::discord_profile
