#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "discord/discord_einrichtung.h"
#include "discord/nachweis/kontext.h"

namespace quorvel::audio {
class AudioRecorder;
}
namespace quorvel::discord_pushmute {
class PushMuteGuard;
}

// The guided set-up of Discord's mute key as the settings page drives it:
// its status record, the proof it keeps in discord_setup.json, the actions
// the page sends, and its request to switch muting on once Discord reacts to
// the key. The set-up steps that need Discord or the microphone are not part
// of this build yet: an action that would need them changes nothing.
namespace quorvel::discord_einrichtung {

// The set-up's collaborators; each may be missing.
struct Adapter {
  std::function<nlohmann::ordered_json()> probe;
  // Gets a level callback; a recorder for one measuring phase, not started.
  std::function<std::shared_ptr<audio::AudioRecorder>(std::function<void(double)>)> recorder_factory;
  std::function<std::shared_ptr<discord_pushmute::PushMuteGuard>()> guard_factory;
  std::function<bool()> open_discord;
  std::function<bool()> send_key;
  // A progress callback for the step names, and whether Discord may be
  // restarted; answers {"hotkeyOwned": ...}.
  std::function<nlohmann::ordered_json(std::function<void(const std::string&)>, bool)> install_hotkey;
  std::function<bool(std::function<void(const std::string&)>)> remove_hotkey;
};

struct SetupOptionen {
  std::filesystem::path store_path;  // empty: no proof store
  bool preview = false;
  std::optional<std::string> context_id;
  std::vector<std::string> context_aliases;
  Adapter adapter;
};

class DiscordSetup : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantMap snapshot READ snapshot NOTIFY snapshotChanged)
  Q_PROPERTY(bool is_busy READ is_busy NOTIFY snapshotChanged)
  Q_PROPERTY(bool busy READ is_busy NOTIFY snapshotChanged)
  Q_PROPERTY(bool previewMode READ previewMode CONSTANT)

 public:
  static constexpr int SCHEMA = 1;

  DiscordSetup(QObject* parent, SetupOptionen optionen);
  // A service without store and adapters, as the page's bridge builds one
  // for its own tests and previews.
  DiscordSetup(QObject* parent, bool preview, bool profil, bool manual);

  QVariantMap snapshot() const { return stand_; }
  // An activation is pending, or the record says so.
  bool is_busy() const { return aktivierung_offen_ || stand_.value(QStringLiteral("busy")).toBool(); }
  bool previewMode() const { return preview_; }
  bool manual() const { return manual_; }
  const Adapter& adapter() const { return adapter_; }
  const std::optional<std::filesystem::path>& store() const { return store_; }
  const std::string& context_id() const { return context_id_; }
  const std::set<std::string>& context_ids() const { return context_ids_; }

  // Merges `aenderungen` into the record, recomputes `canContinue`, tells
  // the page.
  void _update(const QVariantMap& aenderungen);
  // "enable" and "enable_profile" ask for activation once the record holds
  // a passed test or a verified profile; "cancel" closes the set-up (saving
  // what changed since the proof was read) and, like "reset", ends a
  // pending request; every other word changes nothing here.
  Q_INVOKABLE virtual void dispatch(const QString& aktion);
  // The answer to the activation request; ignored unless one is pending.
  void activation_result(bool ok);
  // Ends pending work; false would mean the object must stay alive for
  // clean-up, which this service never has.
  bool shutdown();
  // From any thread: the profile step that really runs now.
  void report_profile_step(int nummer);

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

 private:
  QVariantMap stand_;
  bool preview_ = false;
  bool manual_ = false;
  bool aktivierung_offen_ = false;
  std::optional<std::filesystem::path> store_;
  std::string context_id_;
  std::set<std::string> context_ids_;
  std::optional<std::vector<QVariant>> geladen_;
  Adapter adapter_;
  std::atomic<bool> aktiv_{false};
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
