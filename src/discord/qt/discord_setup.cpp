#include "discord/qt/discord_setup.h"

#include <stdexcept>

#include "core/sha256.h"
#include "dictation/audio/audio_system.h"
#include "platform/audio_device.h"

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

std::string text(const Json& wert) { return wert.is_string() ? wert.get<std::string>() : std::string(); }

// A value with its keys sorted, for the canonical text.
nlohmann::json sortiert(const Json& wert) { return nlohmann::json::parse(wert.dump()); }

// The default input's name and host API, as the audio layer reports them.
nlohmann::json standard_eingang() {
  const auto system = audio::audio_system();
  if (!system) throw std::runtime_error("kein Audiosystem");
  const int index = system->default_input();
  if (index < 0) throw std::runtime_error("kein Standardeingang");
  const auto info = system->device(index);
  if (!info.ok()) throw std::runtime_error("Standardeingang nicht lesbar");
  const auto apis = system->host_apis();
  const std::string hostapi = info.value.hostapi >= 0 && static_cast<std::size_t>(info.value.hostapi) < apis.size()
                                  ? apis[static_cast<std::size_t>(info.value.hostapi)].name
                                  : std::string();
  return {{"name", info.value.name}, {"hostapi", hostapi}};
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

std::string setup_context(const Json& einstellungen) {
  const Json leer = Json::object();
  const Json& e = einstellungen.is_object() ? einstellungen : leer;
  nlohmann::json mikro;
  const Json kennung = e.value("input_device_kennung", Json());
  const Json geraet = e.value("input_device", Json());
  if (kennung.is_object() && !text(kennung.value("name", Json())).empty()) {
    mikro = {{"name", text(kennung.value("name", Json()))}, {"hostapi", text(kennung.value("hostapi", Json()))}};
  } else if (geraet.is_null()) {
    mikro = standard_eingang();
  } else {
    mikro = {{"nummer", sortiert(geraet)}};
  }
  // Sorted keys and no blanks: the same situation always gives the same text.
  const nlohmann::json kanonisch = {{"v", 2},
                                    {"ptt_key", sortiert(e.value("ptt_key", Json()))},
                                    {"toggle_key", sortiert(e.value("toggle_key", Json()))},
                                    {"mikrofon", mikro}};
  const std::string hex = sha256::hex(kanonisch.dump());
  if (hex.empty()) throw std::runtime_error("Kontext nicht berechenbar");
  return hex;
}

}  // namespace quorvel::discord_einrichtung

namespace quorvel::discord_profile {

bool available() noexcept { return false; }
bool nur_variante() noexcept { return false; }
bool discord_running() noexcept { return false; }

}  // namespace quorvel::discord_profile
