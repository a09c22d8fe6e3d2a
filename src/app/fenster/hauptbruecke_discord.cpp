// The settings page's Discord mute set-up: the set-up service for the page's
// unsaved draft, the switch of muting that counts only once it is on disk
// and the proof still holds, and the one-click profile operations. The
// set-up's own steps belong to the service.
#include <QPointer>

#include <array>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "app/fenster/bruecke_werte.h"
#include "app/fenster/hauptbruecke.h"
#include "app/fenster/listenregeln.h"
#include "core/branding.h"
#include "core/call_stack.h"
#include "core/config_appdata.h"
#include "core/json_text.h"
#include "core/logging.h"
#include "discord/discord_einrichtung.h"
#include "discord/qt/discord_setup.h"

namespace quorvel::fenster {

namespace {

using Json = nlohmann::ordered_json;
using discord_einrichtung::DiscordSetup;

// The keys a proof depends on, which a set-up takes from the page's draft.
constexpr std::array<const char*, 4> MITGENOMMEN = {"input_device", "input_device_kennung", "ptt_key", "toggle_key"};
constexpr const char* UNBESTAETIGT = "discord.setup.error.unverified";
constexpr const char* SPEICHER = "discord.setup.error.storage";
constexpr const char* OHNE_KONTEXT = "unresolved-default";

bool vorschau() noexcept {
  try {
    return branding::dev_schalter("QUORVEL_DISCORD_PREVIEW");
  } catch (...) {
    return false;
  }
}

// A device value as text: none and the empty text alike, a number as its digits.
std::string als_text(const Json& wert) {
  if (wert.is_null()) return {};
  if (wert.is_string()) return wert.get<std::string>();
  return wert.dump();
}

}  // namespace

bool Hauptbruecke::discordProductApproved() const { return discord_einrichtung::available_for_use(); }

bool Hauptbruecke::_discord_nachweis() const {
  return discordProductApproved() && discord_einrichtung::load_evidence(_cfg_all());
}

QVariant Hauptbruecke::discordAutomuteStatus() {
  const bool bereit = _discord_nachweis();
  return QVariantMap{{"bereit", bereit},
                     {"code", bereit ? QStringLiteral("ready") : QStringLiteral("unverified")},
                     {"funktion_verfuegbar", discordProductApproved()}};
}

DiscordSetup* Hauptbruecke::_discord_setup_neu(const Json& einstellungen, bool manual) {
  const bool preview = vorschau();
  if (discord_setup_bau_) return discord_setup_bau_(this, einstellungen, preview, manual);
  return discord_einrichtung::create_setup(this, einstellungen, preview, manual);
}

void Hauptbruecke::_wire_discord_setup(DiscordSetup* dienst) {
  // The request names the service that made it, not whichever is current then.
  connect(dienst, &DiscordSetup::activationRequested, this, [this, d = QPointer<DiscordSetup>(dienst)] {
    if (d) _enable_discord_setup(d.data());
  });
}

QObject* Hauptbruecke::discordSetup() {
  if (discord_setup_) return discord_setup_;
  try {
    discord_setup_ = _discord_setup_neu(_cfg_all(), false);
    if (discord_setup_) _wire_discord_setup(discord_setup_);
  } catch (const std::exception& e) {
    discord_setup_ = nullptr;
    logging::get("ui_qml.backend").warning("Discord-Einrichtung nicht erstellt: {}", call_stack::type_name(e));
  }
  return discord_setup_;
}

void Hauptbruecke::setDiscordSetupOpen(bool offen) { discord_setup_open_ = offen; }

void Hauptbruecke::prepareDiscordManualSetup(const QVariant& entwurf) { _prepare_discord_setup(_qml_wert(entwurf), true); }

void Hauptbruecke::prepareDiscordSetup(const QVariant& entwurf) { _prepare_discord_setup(entwurf, false); }

void Hauptbruecke::_prepare_discord_setup(const QVariant& entwurf, bool manual) {
  DiscordSetup* jetzt = discord_setup_;
  if (jetzt && jetzt->is_busy()) return;
  Json gespeichert = _cfg_all();
  if (!gespeichert.is_object()) gespeichert = Json::object();
  Json d = Json::object();
  try {
    const Json roh = qml_json(_qml_wert(entwurf));
    if (roh.is_object()) d = roh;
  } catch (...) {
    d = Json::object();
  }
  const Json roh = d.contains("input_device") ? d["input_device"] : gespeichert.value("input_device", Json());
  const auto nummer = _device_from_value(_als_qml(roh));
  d["input_device"] = nummer ? Json(*nummer) : Json();
  if (als_text(roh) != als_text(gespeichert.value("input_device", Json()))) {
    // Another microphone: the saved identity names the old one.
    gespeichert["input_device_kennung"] = nullptr;
    if (!vorschau()) _kennung_mitschreiben(d);
  }
  for (const char* k : MITGENOMMEN) {
    if (d.contains(k)) gespeichert[k] = d[k];
  }
  std::string kontext;
  try {
    kontext = discord_einrichtung::setup_context(gespeichert);
  } catch (...) {
    kontext = OHNE_KONTEXT;
  }
  const std::pair<std::string, bool> signatur{kontext, manual};
  if (jetzt && discord_setup_draft_ == signatur) return;
  if (jetzt) {
    // A service with clean-up still pending stays until it is done.
    if (!jetzt->shutdown()) return;
    discord_setup_ = nullptr;
    jetzt->deleteLater();
  }
  try {
    discord_setup_ = _discord_setup_neu(gespeichert, manual);
  } catch (const std::exception& e) {
    discord_setup_ = nullptr;
    logging::get("ui_qml.backend").warning("Discord-Einrichtung nicht erstellt: {}", call_stack::type_name(e));
  }
  discord_setup_values_ = gespeichert;
  if (discord_setup_) _wire_discord_setup(discord_setup_);
  discord_setup_draft_ = signatur;
  Q_EMIT discordSetupChanged();
}

bool Hauptbruecke::_persist_discord_patch(const Json& patch) {
  if (!config_ || !patch.is_object()) return false;
  try {
    _set_prefs(patch);
    if (cfg_save_fehler_ || config_->save()) return false;
    // Only what the file really holds counts.
    std::ifstream datei(config::CONFIG_PATH(), std::ios::binary);
    if (!datei) return false;
    const std::string text((std::istreambuf_iterator<char>(datei)), std::istreambuf_iterator<char>());
    return listenregeln::einstellungen_rueckgelesen(patch, json_text::parse(text, {.allow_nonfinite = true}));
  } catch (const std::exception& e) {
    logging::get("ui_qml.backend").warning("Discord-Einstellung nicht gespeichert: {}", call_stack::type_name(e));
    return false;
  }
}

void Hauptbruecke::_enable_discord_setup(DiscordSetup* dienst) {
  if (!dienst || dienst != discord_setup_ || dienst->previewMode()) return;
  const Json werte = discord_setup_values_ ? *discord_setup_values_ : _cfg_all();
  if (!discordProductApproved() || !discord_einrichtung::load_evidence(werte)) {
    dienst->activation_result(false);
    return;
  }
  Json patch = Json::object();
  for (const char* k : MITGENOMMEN) patch[k] = werte.value(k, Json());
  patch["discord_automute"] = true;
  Json vorher = Json::object();
  for (const auto& [k, v] : patch.items()) vorher[k] = _cfg(k);
  const bool ok = _persist_discord_patch(patch) && discord_einrichtung::load_evidence(_cfg_all());
  if (!ok) {
    // Memory only: the keys as they were, and muting off.
    for (const auto& [k, v] : vorher.items()) _cfg_set(k, v);
    _cfg_set("discord_automute", false);
  }
  Q_EMIT settingsSaved(_als_qml(_config_payload()).toMap());
  dienst->activation_result(ok);
}

bool Hauptbruecke::setDiscordAutomute(bool an) {
  const auto fehler_zeigen = [this](const char* schluessel) {
    if (auto* dienst = qobject_cast<DiscordSetup*>(discordSetup())) {
      dienst->_update({{"error", QString::fromUtf8(schluessel)}});
    }
  };
  if (an && !_discord_nachweis()) {
    fehler_zeigen(UNBESTAETIGT);
    return false;
  }
  if (!an) {
    // Off at once for everyone listening, before the file is written.
    _cfg_set("discord_automute", false);
    Q_EMIT settingsSaved(_als_qml(_config_payload()).toMap());
  }
  const bool ok = _persist_discord_patch(Json{{"discord_automute", an}});
  if (an && !ok) _cfg_set("discord_automute", false);
  Q_EMIT settingsSaved(_als_qml(_config_payload()).toMap());
  fehler_zeigen(ok ? "" : SPEICHER);
  return an && ok;
}

bool Hauptbruecke::startDiscordProfileOperation(const QString& wort) {
  static const std::map<QString, QString> AKTIONEN = {{QStringLiteral("install"), QStringLiteral("install_profile")},
                                                      {QStringLiteral("enable"), QStringLiteral("install_enable")},
                                                      {QStringLiteral("enable_quiet"),
                                                       QStringLiteral("install_enable_quiet")},
                                                      {QStringLiteral("remove"), QStringLiteral("remove_hotkey")}};
  auto* dienst = qobject_cast<DiscordSetup*>(discordSetup());
  const auto aktion = AKTIONEN.find(wort);
  if (!dienst || aktion == AKTIONEN.end() || dienst->is_busy() ||
      !dienst->snapshot().value(QStringLiteral("profileSetup")).toBool()) {
    return false;
  }
  // Every profile operation switches muting off first.
  _cfg_set("discord_automute", false);
  if (!_persist_discord_patch(Json{{"discord_automute", false}})) {
    dienst->_update({{"error", QString::fromUtf8(SPEICHER)}, {"phase", QStringLiteral("error")}});
    return false;
  }
  Q_EMIT settingsSaved(_als_qml(_config_payload()).toMap());
  dienst->dispatch(aktion->second);
  return dienst->is_busy();
}

bool Hauptbruecke::discordOneClickAvailable() { return discordProductApproved() && discord_profile::available(); }

bool Hauptbruecke::discordVariantOnly() { return discord_profile::nur_variante(); }

bool Hauptbruecke::discordRunning() { return discord_profile::discord_running(); }

bool Hauptbruecke::discordEvidenceReady() { return _discord_nachweis(); }

bool Hauptbruecke::shutdownDiscordSetup() { return !discord_setup_ || discord_setup_->shutdown(); }

}  // namespace quorvel::fenster
