#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <nlohmann/json.hpp>

#include <string>

#include "discord/nachweis/kontext.h"

// The guided set-up of Discord's mute key as the settings page drives it:
// its status record, the actions the page sends, and its request to switch
// muting on once Discord reacts to the key. The steps themselves (writing
// Discord's profile, the listening test) are not part of this build yet: an
// action that would need them changes nothing, and only a proof already in
// the record can ask for activation.
namespace quorvel::discord_einrichtung {

class DiscordSetup : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantMap snapshot READ snapshot NOTIFY snapshotChanged)
  Q_PROPERTY(bool is_busy READ is_busy NOTIFY snapshotChanged)
  Q_PROPERTY(bool previewMode READ previewMode CONSTANT)

 public:
  // `profil`: built with Discord's profile adapter (the one-click route).
  DiscordSetup(QObject* parent, bool preview, bool profil, bool manual);

  QVariantMap snapshot() const { return stand_; }
  // An activation is pending, or the record says so.
  bool is_busy() const { return aktivierung_offen_ || stand_.value(QStringLiteral("busy")).toBool(); }
  bool previewMode() const { return preview_; }
  bool manual() const { return manual_; }

  // Merges `aenderungen` into the record, recomputes `canContinue`, tells
  // the page.
  void _update(const QVariantMap& aenderungen);
  // "enable" and "enable_profile" ask for activation once the record holds
  // a passed test or a verified profile; "cancel" and "reset" end a pending
  // request; every other word changes nothing here.
  Q_INVOKABLE virtual void dispatch(const QString& aktion);
  // The answer to the activation request; ignored unless one is pending.
  void activation_result(bool ok);
  // Ends pending work; false would mean the object must stay alive for
  // clean-up, which this service never has.
  bool shutdown();

 Q_SIGNALS:
  void snapshotChanged();
  void activationRequested();
  void closed();

 private:
  QVariantMap stand_;
  bool preview_ = false;
  bool manual_ = false;
  bool aktivierung_offen_ = false;
};

// A new service owned by `parent` for a settings record.
DiscordSetup* create_setup(QObject* parent, const nlohmann::ordered_json& einstellungen, bool preview,
                           bool manual = false);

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
