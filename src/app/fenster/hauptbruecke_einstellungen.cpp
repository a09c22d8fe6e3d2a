// The main bridge's settings write path and the preferences that follow the
// account.
#include <chrono>

#include "account/profil.h"
#include "app/fenster/hauptbruecke.h"
#include "core/aussehen.h"
#include "core/config_ausgabeweg.h"
#include "core/config_defaults.h"
#include "core/json_wert.h"
#include "records/stats.h"
#include "ui/widgets/i18n.h"

namespace quorvel::fenster {

using Json = nlohmann::ordered_json;
namespace sync = einstellungen_sync;

namespace {

long long jetzt_s() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

bool Hauptbruecke::_logged_in_fast() const noexcept {
  try {
    const auto st = _account_state();
    return st && st->is_logged_in();
  } catch (...) {
    return false;
  }
}

std::string Hauptbruecke::_settings_state() const {
  return std::string(sync::bindungs_zustand(_acct_key(), _logged_in_fast(), _cfg("settings_account", "")));
}

Json Hauptbruecke::_collect_sync_settings() const { return sync::sammeln(_config_payload()); }

bool Hauptbruecke::_set_prefs(const Json& patch_in, bool push) {
  Json patch = patch_in.is_object() ? patch_in : Json::object();
  try {
    Json weg = Json::object();
    for (const char* key : config::WEG_SCHLUESSEL) weg[key] = _cfg(key);
    patch = config::weg_patch(patch, weg);
  } catch (...) {
    // The patch goes on as it was.
  }
  bool changed_pref = false;
  Json geaendert = Json::object();
  {
    const auto txn = _cfg_txn();
    for (const auto& [key, wert] : patch.items()) {
      if (_cfg(key) == wert) continue;
      _cfg_set(key, wert);
      geaendert[key] = wert;
      if (sync::ist_sync_key(key)) changed_pref = true;
    }
    _cfg_save();
  }
  if (push && changed_pref) _push_settings_async();
  if (push) _merker_aus_einstellungen(geaendert);
  return changed_pref;
}

void Hauptbruecke::_merker_aus_einstellungen(const Json& geaendert) {
  const std::vector<std::string> merker = sync::merker_fuer(geaendert);
  if (merker.empty()) return;
  try {
    // All of one save's memos in one change, announced once: every
    // announcement has the badge page read its whole list again.
    const auto stats = stats::get();
    if (stats && !stats->merker_setzen_mehrere(merker).empty()) Q_EMIT abzeichenChanged();
  } catch (...) {
  }
}

bool Hauptbruecke::_merker(const std::string& name) {
  try {
    const auto stats = stats::get();
    if (!stats || !stats->merker_setzen(name)) return false;
    Q_EMIT abzeichenChanged();
    return true;
  } catch (...) {
    return false;
  }
}

void Hauptbruecke::_push_settings_async() {
  if (_settings_state() != ST_BOUND) return;
  const long long stamp = jetzt_s();
  Json settings;
  {
    const auto txn = _cfg_txn();
    _cfg_set("settings_updated_at", stamp);
    _cfg_set("settings_account", _acct_key());
    _cfg_save();
    settings = _collect_sync_settings();
  }
  _settings_hochladen(std::move(settings), stamp);
}

void Hauptbruecke::_push_current_settings() {
  Json settings = _collect_sync_settings();
  long long stamp = sync::stempel(_cfg("settings_updated_at", 0));
  if (stamp == 0) stamp = jetzt_s();
  _settings_hochladen(std::move(settings), stamp);
}

Json Hauptbruecke::_default_prefs() const {
  try {
    return sync::default_prefs(config::load_defaults());
  } catch (...) {
    return Json::object();
  }
}

void Hauptbruecke::_reset_sync_settings_to_defaults() { _set_prefs(_default_prefs(), false); }

bool Hauptbruecke::_apply_server_settings(const Json& settings, const Json& stamp, bool force) {
  const auto patch = sync::server_patch(settings, stamp, sync::stempel(_cfg("settings_updated_at", 0)), force,
                                        force ? config::load_defaults() : Json::object(), _acct_key());
  return patch && _set_prefs(*patch, false);
}

void Hauptbruecke::_apply_live_settings() {
  _bewegung_abgleichen();
  Q_EMIT motionChanged();
  Q_EMIT themeChanged();
  Q_EMIT pillChanged();
  Q_EMIT skinChanged(QString::fromStdString(json_wert::text_oder_leer(_cfg("skin", "pC"))),
                     QString::fromStdString(json_wert::text_oder_leer(_cfg("skin_bg", "solid"))));
  Q_EMIT settingsSaved(_als_qml(_config_payload()).toMap());
  _oberflaeche_sprache_folgen();
}

void Hauptbruecke::_oberflaeche_sprache_folgen() {
  try {
    std::string sprache = sync::ui_sprache(_cfg("ui_language", ""));
    if (sprache.empty()) sprache = ui::i18n::system_lang();
    if (sprache != ui::i18n::current()) setLanguage(QString::fromStdString(sprache));
  } catch (...) {
    // The interface keeps its language.
  }
}

void Hauptbruecke::_bewegung_abgleichen() {
  const Json stufe = _cfg("bewegung");
  const bool schalter = json_wert::wahr(_cfg("reduced_motion", false));
  std::string entschieden;
  try {
    Json paar{{"reduced_motion", schalter}};
    if (!stufe.is_null()) paar["bewegung"] = stufe;
    entschieden = aussehen::bewegung_aus_datei(paar, false);
  } catch (...) {
    entschieden = schalter ? "aus" : "voll";
  }
  Json patch = Json::object();
  if (stufe != entschieden) patch["bewegung"] = entschieden;
  if (schalter != (entschieden == "aus")) patch["reduced_motion"] = entschieden == "aus";
  if (!patch.empty()) {
    try {
      _set_prefs(patch);
    } catch (...) {
    }
  }
  _reduced_motion_setzen(entschieden == "aus");
}

void Hauptbruecke::setLanguage(const QString& code) {
  try {
    std::string sprache = sync::ui_sprache(code.toStdString());
    if (sprache.empty()) sprache = "en";
    ui::i18n::set_language(sprache);
  } catch (...) {
  }
}

// One upload at a time; one that comes meanwhile waits, and a newer one
// replaces it, as it carries every synced key with a newer stamp.
void Hauptbruecke::_settings_hochladen(Json settings, long long stamp) {
  einstellungen_.wartend.emplace(std::move(settings), stamp);
  _settings_upload_weiter();
}

void Hauptbruecke::_settings_upload_weiter() {
  auto& e = einstellungen_;
  if (e.upload_laeuft || !e.wartend) return;
  auto [settings, stamp] = std::move(*e.wartend);
  e.wartend.reset();
  auto hochladen = settings_upload_ ? settings_upload_ : SettingsUpload([](const Json& s, long long t) {
    return account::push_settings(Json(s), t);
  });
  e.upload_laeuft = im_hintergrund(
      "settings_push", [hochladen, settings = std::move(settings), stamp](std::stop_token, const Zurueck& zurueck) {
        try {
          (void)hochladen(settings, stamp);
        } catch (...) {
          // A failed upload keeps the local stamp; the next sync run sends again.
        }
        zurueck([](Hauptbruecke& b) {
          b.einstellungen_.upload_laeuft = false;
          b._settings_upload_weiter();
        });
      });
  if (e.upload_laeuft) ++e.uploads;
}

}  // namespace quorvel::fenster
