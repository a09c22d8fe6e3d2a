#include "discord/qt/discord_setup.h"

#include "discord/discord_einrichtung.h"

namespace quorvel::discord_einrichtung {

namespace {

using Json = nlohmann::ordered_json;

QVariantMap anfangsstand(bool preview, bool profil) {
  return {{"step", 0},
          {"phase", QStringLiteral("idle")},
          {"busy", false},
          {"micLevel", 0.0},
          {"discordRunning", false},
          {"discordInstalled", false},
          {"configured", false},
          {"micPassed", false},
          {"testPassed", false},
          {"verification", QStringLiteral("none")},
          {"error", QString()},
          {"canContinue", false},
          {"enabled", false},
          {"previewMode", preview},
          {"keyCountdown", 0},
          {"keyTransferPending", false},
          {"keyStation", QString()},
          {"keySent", false},
          {"phaseProgress", 0.0},
          {"discordOpened", false},
          {"profileSetup", profil},
          {"profileVerified", false},
          {"hotkeyOwned", false},
          {"profileStep", QString()},
          {"profileStepNr", 0}};
}

// Whether the record allows the next step: nothing runs and no error stands.
bool weiter(const QVariantMap& stand) {
  return !stand.value("busy").toBool() && stand.value("error").toString().isEmpty();
}

}  // namespace

DiscordSetup::DiscordSetup(QObject* parent, bool preview, bool profil, bool manual)
    : QObject(parent), stand_(anfangsstand(preview, profil)), preview_(preview), manual_(manual) {
  stand_["canContinue"] = weiter(stand_);
}

void DiscordSetup::_update(const QVariantMap& aenderungen) {
  for (auto it = aenderungen.begin(); it != aenderungen.end(); ++it) stand_[it.key()] = it.value();
  stand_["canContinue"] = weiter(stand_);
  Q_EMIT snapshotChanged();
}

void DiscordSetup::dispatch(const QString& aktion) {
  if (aktion == QLatin1String("cancel") || aktion == QLatin1String("reset")) {
    aktivierung_offen_ = false;
    _update({{"busy", false}, {"phase", QStringLiteral("idle")}, {"error", QString()}});
    return;
  }
  const bool bestanden = stand_.value("testPassed").toBool() || stand_.value("profileVerified").toBool();
  if ((aktion == QLatin1String("enable") || aktion == QLatin1String("enable_profile")) && bestanden &&
      !aktivierung_offen_) {
    aktivierung_offen_ = true;
    _update({{"busy", true}, {"enabled", false}, {"phase", QStringLiteral("awaiting_confirmation")}});
    Q_EMIT activationRequested();
  }
}

void DiscordSetup::activation_result(bool ok) {
  if (!aktivierung_offen_) return;
  aktivierung_offen_ = false;
  if (ok) {
    _update({{"busy", false}, {"enabled", true}, {"phase", QStringLiteral("success")}, {"error", QString()}});
    Q_EMIT closed();
  } else {
    _update({{"busy", false},
             {"enabled", false},
             {"phase", QStringLiteral("error")},
             {"error", QStringLiteral("discord.setup.error.storage")}});
  }
}

bool DiscordSetup::shutdown() {
  if (aktivierung_offen_) {
    aktivierung_offen_ = false;
    _update({{"busy", false}});
  }
  return true;
}

DiscordSetup* create_setup(QObject* parent, const Json&, bool preview, bool manual) {
  const bool profil = !preview && !manual && discord_profile::available();
  return new DiscordSetup(parent, preview, profil, manual);
}

}  // namespace quorvel::discord_einrichtung

namespace quorvel::discord_profile {

bool available() noexcept { return discord_einrichtung::profile_available(); }
bool nur_variante() noexcept { return false; }
bool discord_running() noexcept { return false; }

}  // namespace quorvel::discord_profile
