#include "discord/qt/discord_setup.h"

#include "core/text/utf8_text.h"
#include "discord/discord_einrichtung.h"
#include "discord/profil/manager.h"
#include "discord/pushmute/erkennung.h"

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
          {"keyStation", 0},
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

DiscordSetup::DiscordSetup(QObject* parent, SetupOptionen o)
    : QObject(parent),
      stand_(anfangsstand(o.preview, static_cast<bool>(o.adapter.install_hotkey))),
      preview_(o.preview),
      context_id_(o.context_id.value_or("")),
      adapter_(std::move(o.adapter)) {
  if (!preview_ && !o.store_path.empty()) store_ = o.store_path;
  context_ids_.insert(context_id_);
  for (const auto& alias : o.context_aliases) {
    if (!alias.empty()) context_ids_.insert(alias);
  }
  _load();
  _update({});
}

DiscordSetup::DiscordSetup(QObject* parent, bool preview, bool profil, bool manual)
    : QObject(parent), stand_(anfangsstand(preview, profil)), preview_(preview), manual_(manual) {
  context_ids_.insert(context_id_);
  stand_["canContinue"] = weiter(stand_);
}

void DiscordSetup::_update(const QVariantMap& aenderungen) {
  for (auto it = aenderungen.begin(); it != aenderungen.end(); ++it) stand_[it.key()] = it.value();
  stand_["canContinue"] = weiter(stand_);
  Q_EMIT snapshotChanged();
}

void DiscordSetup::dispatch(const QString& aktion) {
  if (aktion == QLatin1String("cancel") || aktion == QLatin1String("reset")) {
    // Closing saves only what changed: a service that merely read the proof
    // (one built for an unsaved draft sees it as not valid) never writes it.
    if (aktion == QLatin1String("cancel") && !_unveraendert_seit_laden()) _persist();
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

void DiscordSetup::report_profile_step(int nummer) {
  if (!aktiv_.load()) return;
  QMetaObject::invokeMethod(
      this, [this, nummer] { _update({{"profileStepNr", nummer}}); }, Qt::QueuedConnection);
}

bool DiscordSetup::shutdown() {
  if (aktivierung_offen_) {
    aktivierung_offen_ = false;
    _update({{"busy", false}});
  }
  return true;
}

}  // namespace quorvel::discord_einrichtung

namespace quorvel::discord_profile {

bool available() noexcept { return discord_einrichtung::profile_available(); }
bool nur_variante() noexcept {
  try {
    return discord::profil::nur_variante(*discord::profil::system_umgebung());
  } catch (...) {
    return false;
  }
}

bool discord_running() noexcept {
  try {
    // Only the normal Discord counts, of any user and from any folder.
    for (const auto& [pid, name] : discord::pushmute::process_names()) {
      if (text::lower_utf8(name) == "discord.exe") return true;
    }
  } catch (...) {
  }
  return false;
}

}  // namespace quorvel::discord_profile
