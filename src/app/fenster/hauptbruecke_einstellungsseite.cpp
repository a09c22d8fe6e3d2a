// The settings page: one flat record to show, its changes checked and
// written in one transaction, the reset to the factory values and the
// first-run guide once more. Each write ends with `settingsSaved`, on which
// the dictation controller re-applies the settings.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "app/fenster/bruecke_werte.h"
#include "app/fenster/einstellungen_seite.h"
#include "app/fenster/hauptbruecke.h"
#include "core/config_defaults.h"
#include "core/json_wert.h"
#include "core/logging.h"
#include "dictation/nachbearbeitung_modell/stufen.h"
#include "discord/discord_einrichtung.h"
#include "models/optimizer.h"
#include "ui/widgets/i18n.h"
#include "update/autostart.h"
#include "watch/diagnostic_consent.h"

namespace quorvel::fenster {

using Json = nlohmann::ordered_json;
namespace seite = einstellungen_seite;

namespace {

constexpr const char* BLANKER_TOGGLE = "ctrl+alt+space";

std::string text(const Json& w) {
  if (w.is_string()) return w.get<std::string>();
  if (w.is_null()) return {};
  return w.dump();
}

std::string getrimmt(std::string s) {
  const auto leer = [](unsigned char c) { return std::isspace(c) != 0; };
  s.erase(s.begin(), std::find_if_not(s.begin(), s.end(), leer));
  s.erase(std::find_if_not(s.rbegin(), s.rend(), leer).base(), s.end());
  return s;
}

bool leer(const Json& w) {
  return w.is_null() || (w.is_string() && w.get<std::string>().empty()) || (w.is_object() && w.empty()) ||
         (w.is_array() && w.empty());
}

// A whole number from a number or a text; none for anything else.
std::optional<long long> ganzzahl(const Json& w) {
  double d = 0.0;
  if (w.is_boolean()) return std::nullopt;
  if (w.is_number()) {
    d = w.get<double>();
  } else if (w.is_string()) {
    const std::string s = getrimmt(w.get<std::string>());
    if (s.empty()) return std::nullopt;
    std::size_t ende = 0;
    try {
      d = std::stod(s, &ende);
    } catch (...) {
      return std::nullopt;
    }
    if (ende != s.size()) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (!std::isfinite(d) || std::fabs(d) > 1e15) return std::nullopt;
  return static_cast<long long>(std::trunc(d));
}

int automatische_threads() {
  try {
    return optimizer::thread_count();
  } catch (...) {
    return 4;
  }
}

}  // namespace

QVariant Hauptbruecke::loadSettings() {
  const Json& vorgaben = config::DEFAULTS();
  Json satz = Json::object();
  for (const std::string_view k : seite::SETTINGS_KEYS) {
    const std::string key(k);
    satz[key] = _cfg(key, vorgaben.contains(key) ? vorgaben[key] : Json());
  }
  {
    const auto st = _account_state();
    satz["telemetrie_optin"] = st ? diagnostic_consent::allowed(st.get()) : false;
  }
  const Json wahl = satz["input_device"];
  satz["input_device"] = wahl.is_null() ? std::string() : text(wahl);
  if (satz["cpu_threads"].is_null() || ganzzahl(satz["cpu_threads"]) == 0) satz["cpu_threads"] = automatische_threads();
  try {
    satz["autostart"] = autostart::ist_aktiv();
  } catch (...) {
    // The stored wish stays.
  }
  Json cleanup = _cfg("cleanup", Json::object());
  if (!cleanup.is_object()) cleanup = Json::object();
  const auto schalter = [&cleanup](const char* key, bool vorgabe) {
    const auto it = cleanup.find(key);
    return it == cleanup.end() || it->is_null() ? vorgabe : json_wert::wahr(*it);
  };
  satz["nachbearbeitung"] = schalter("nachbearbeitung", true);
  satz["nachbearbeitung_gruendlich"] = schalter("nachbearbeitung_gruendlich", true);
  satz["nachbearbeitung_fuellwoerter"] = schalter("nachbearbeitung_fuellwoerter", false);
  satz["fuellpartikel_weglassen"] = schalter("fuellpartikel_weglassen", false);
  satz["selbstkorrektur_aufloesen"] = schalter("selbstkorrektur_aufloesen", false);
  satz["stil_je_programm"] = schalter("stil_je_programm", false);
  satz["nachbearbeitung_selbstkorrektur"] = schalter("nachbearbeitung_selbstkorrektur", false);
  {
    const Json s = cleanup.value("sprosse", Json());
    satz["sprosse"] = leer(s) ? std::string(nachbearbeitung_modell::AUTOMATISCH) : text(s);
  }
  satz["sprosse_bestaetigt"] = schalter("sprosse_bestaetigt", false);
  const Json wunsch = _cfg("mitlauf_wunsch", "");
  satz["mitlauf_wunsch"] = leer(wunsch) ? std::string() : text(wunsch);
  satz["mitlauf_wunsch_stand"] = satz["mitlauf_wunsch"];
  satz["mitlaufen_gedrosselt"] = json_wert::wahr(_cfg("mitlaufen_gedrosselt", false));
  const Json grund = _cfg("mitlauf_gedrosselt_grund", "");
  satz["mitlauf_gedrosselt_grund"] = leer(grund) ? std::string() : text(grund);
  return _als_qml(satz);
}

void Hauptbruecke::saveSettings(const QVariant& werte) {
  Json ein = Json::object();
  try {
    const Json roh = qml_json(_qml_wert(werte));
    if (roh.is_object()) ein = roh;
  } catch (...) {
    ein = Json::object();
  }
  if (ein.contains("input_device")) {
    const auto nummer = _device_from_value(_als_qml(ein["input_device"]));
    ein["input_device"] = nummer ? Json(*nummer) : Json();
    _kennung_mitschreiben(ein);
  }
  if (ein.contains("toggle_key")) {
    const Json& t = ein["toggle_key"];
    if (t.is_null() || (t.is_string() && getrimmt(t.get<std::string>()).empty())) ein["toggle_key"] = BLANKER_TOGGLE;
  }
  std::string backend = ein.contains("backend") ? text(ein["backend"]) : std::string();
  if (backend.empty()) backend = text(_cfg("backend", ""));
  const Json patch = seite::stufe_patch(ein.value("perf_level", Json()), backend);
  for (const auto& [k, v] : patch.items()) ein[k] = v;
  const std::string alte_sprache = text(_cfg("ui_language", ""));

  Json neu = Json::object();
  for (const auto& [k, v] : ein.items()) {
    if (seite::ist_settings_key(k)) neu[k] = v;
  }
  if (neu.contains("cpu_threads") && (_cfg("cpu_threads").is_null() || ganzzahl(_cfg("cpu_threads")) == 0)) {
    const Json& t = neu["cpu_threads"];
    const std::optional<long long> zahl = leer(t) ? std::optional<long long>(0) : ganzzahl(t);
    // Saving the count the page showed keeps the setting automatic.
    if (zahl && *zahl == automatische_threads()) neu.erase("cpu_threads");
  }
  if (neu.contains("aufnahme_limit_aktiv")) neu["aufnahme_limit_aktiv"] = json_wert::wahr(neu["aufnahme_limit_aktiv"]);
  if (neu.contains("aufnahme_limit_minuten")) {
    const long long m = ganzzahl(neu["aufnahme_limit_minuten"]).value_or(120);
    neu["aufnahme_limit_minuten"] = std::clamp<long long>(m, 5, 1440);
  }
  {
    const bool an = json_wert::wahr(neu.contains("discord_automute") ? neu["discord_automute"]
                                                                      : _cfg("discord_automute", false));
    if (an) {
      Json sicht = _cfg_all();
      for (const auto& [k, v] : neu.items()) sicht[k] = v;
      // Every save checks a switched-on mute again, also when the page did
      // not touch it: without the set-up's proof it goes off.
      if (!discord_einrichtung::available_for_use() || !discord_einrichtung::load_evidence(sicht)) {
        neu["discord_automute"] = false;
      }
    }
  }
  for (const auto& [k, v] : patch.items()) neu[k] = v;
  neu.erase("mitlaufen");
  neu.erase("mitlauf_wunsch");

  Json cleanup_neu = Json::object();
  for (const std::string_view k : seite::CLEANUP_SCHALTER) {
    const std::string key(k);
    if (ein.contains(key)) cleanup_neu[key] = json_wert::wahr(ein[key]);
  }
  if (ein.contains("sprosse")) {
    std::string s = ein["sprosse"].is_null() ? std::string(nachbearbeitung_modell::AUTOMATISCH) : text(ein["sprosse"]);
    s = getrimmt(s);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    bool stufe = false;
    try {
      stufe = !s.empty() && nachbearbeitung_modell::sprosse(Json(s)) != nullptr;
    } catch (...) {
      stufe = false;
    }
    if (s != nachbearbeitung_modell::AUTOMATISCH && !stufe) s = std::string(nachbearbeitung_modell::AUTOMATISCH);
    cleanup_neu["sprosse"] = s;
  }
  if (!cleanup_neu.empty()) {
    Json cleanup = _cfg("cleanup", Json::object());
    if (!cleanup.is_object()) cleanup = Json::object();
    for (const auto& [k, v] : cleanup_neu.items()) cleanup[k] = v;
    neu["cleanup"] = cleanup;
  }

  try {
    _set_prefs(neu);
  } catch (...) {
    cfg_save_fehler_ = true;
  }
  if (cfg_save_fehler_) {
    // Nothing is announced for settings that did not reach the disk.
    logging::get("ui_qml.backend").warning("Einstellungen: Speichern fehlgeschlagen");
    return;
  }
  if (ein.contains("autostart")) _autostart_setzen(json_wert::wahr(ein["autostart"]));
  const bool ruhig_vorher = reduced_motion();
  _bewegung_abgleichen();
  if (ein.contains("reduced_motion") || ein.contains("bewegung") || reduced_motion() != ruhig_vorher) {
    Q_EMIT motionChanged();
  }
  if (ein.contains("ladebalken_aktiv")) Q_EMIT ladebalkenChanged();
  if (ein.contains("auslastung_anzeige")) Q_EMIT auslastungAnzeigeChanged();
  if (ein.contains("avatar_still")) Q_EMIT avatarStillChanged();
  if (ein.contains("avatar_aus")) Q_EMIT avatarAusChanged();
  if (ein.contains("diktat_in_zwischenablage") || ein.contains("zielrahmen_leuchten") || ein.contains("auto_enter")) {
    Q_EMIT kartenSchalterChanged();
  }
  Q_EMIT themeChanged();
  if (ein.contains("ui_language")) {
    const std::string sprache = text(_cfg("ui_language", ""));
    if (sprache != alte_sprache) {
      setLanguage(QString::fromStdString(sprache.empty() ? ui::i18n::system_lang() : sprache));
    }
  }
  if (ein.contains("backend")) Q_EMIT woerterbuchBoostChanged();
  Q_EMIT settingsSaved(_als_qml(_config_payload()).toMap());
}

void Hauptbruecke::resetSettings() {
  const std::string alte_sprache = text(_cfg("ui_language", ""));
  Json neu = Json::object();
  try {
    Json werk = config::load_defaults();
    if (!werk.is_object()) werk = Json::object();
    for (const auto& [k, v] : werk.items()) {
      if (!seite::ist_geschuetzt(k)) neu[k] = v;
    }
  } catch (...) {
    logging::get("ui_qml.backend").warning("Einstellungen: Werkswerte nicht lesbar");
    return;
  }
  // The user's own filler words outlive a reset.
  try {
    const Json gespeichert = _cfg("cleanup", Json());
    if (gespeichert.is_object() && neu.contains("cleanup") && neu["cleanup"].is_object()) {
      const auto it = gespeichert.find("fillers");
      if (it != gespeichert.end() && it->is_array() && !it->empty()) neu["cleanup"]["fillers"] = *it;
    }
  } catch (...) {
    // The factory list stays.
  }
  try {
    _set_prefs(neu);
  } catch (...) {
    cfg_save_fehler_ = true;
  }
  if (cfg_save_fehler_) {
    logging::get("ui_qml.backend").warning("Einstellungen: Zuruecksetzen nicht gespeichert");
    return;
  }
  _bewegung_abgleichen();
  Q_EMIT motionChanged();
  Q_EMIT themeChanged();
  Q_EMIT updateChanged();
  const std::string sprache = text(_cfg("ui_language", ""));
  if (sprache != alte_sprache) {
    setLanguage(QString::fromStdString(sprache.empty() ? ui::i18n::system_lang() : sprache));
  }
  Q_EMIT settingsSaved(_als_qml(_config_payload()).toMap());
}

void Hauptbruecke::restartOnboarding() {
  // Late results of an earlier first-run download are dropped.
  onb_dl_.stand->seq.fetch_add(1);
  onb_.error = false;
  onb_.progress = 0.0;
  onb_opt_.phase = QStringLiteral("ready");
  Q_EMIT onboardingChanged();
  try {
    _set_prefs(Json{{"onboarded", false}, {"onboarded_accounts", Json::array()}});
  } catch (...) {
    // The guide opens all the same.
  }
  show_onboarding();
}

}  // namespace quorvel::fenster
