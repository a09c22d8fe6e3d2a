#include "core/config_defaults.h"

#include <nlohmann/json.hpp>

#include <mutex>
#include <optional>

#include "core/config_ausgabeweg.h"
#include "core/json_text.h"
#include "core/paths.h"
#include "core/file_ops.h"

namespace quorvel::config {
namespace {

// The factory value of every setting, in the order the settings file shows them.
constexpr const char* DEFAULTS_TEXT = R"json(
{
  "skin": "pC",
  "skin_bg": "solid",
  "skin_colors": {},
  "theme": "dark",
  "bewegung": "ruhig",
  "ui_v3": true,
  "accent": "",
  "reduced_motion": false,
  "ladebalken_aktiv": false,
  "auslastung_anzeige": false,
  "battle_in_uebersicht": false,
  "avatar_still": true,
  "tagesziel_woerter": 0,
  "avatar_aus": false,
  "werkzeug_knopf": "pille",
  "zeichnen": "grafikkarte",
  "render_loop": "",
  "ui_language": "",
  "backend": "whispercpp",
  "whispercpp_exe": "",
  "whispercpp_model": "",
  "model": "",
  "asr_profile": "legacy",
  "asr_rueckkehr": "",
  "asr_upgrade_approved": "",
  "asr_measurement_key": "",
  "asr_runtime_variant": "",
  "asr_previous": {},
  "asr_activation_pending": {},
  "asr_previous_files_removed": false,
  "asr_cleanup_pending": false,
  "asr_auto_upgrade_deferred": false,
  "compute_type": "int8",
  "cpu_threads": null,
  "beam_size": 5,
  "language": "de",
  "input_device": null,
  "input_device_kennung": null,
  "mikro_einmessung": {},
  "sample_rate": 16000,
  "aufnahme_limit_aktiv": true,
  "aufnahme_limit_minuten": 120,
  "ptt_key": "left windows+left alt",
  "toggle_key": "left windows+space",
  "zuhoeren_halten_key": "",
  "zuhoeren_umschalten_key": "",
  "externer_ausloeser": false,
  "ausgabeweg": "einfuegen",
  "inject_method": "paste",
  "stream_inject": "off",
  "inject_strict": false,
  "einfuege_weg_je_programm": {},
  "diktat_in_zwischenablage": false,
  "zielrahmen_leuchten": true,
  "restore_clipboard": true,
  "password_guard": true,
  "auto_enter": false,
  "stream_min_chars": 12,
  "style_preset": "standard",
  "live_preview": true,
  "untertitel": true,
  "mitlaufen": true,
  "mitlaufen_gedrosselt": false,
  "mitlauf_gedrosselt_grund": "",
  "mitlauf_stoerungen": 0,
  "mitlauf_stoerung_ts": 0.0,
  "mitlauf_stoerung_geraet": "",
  "mitlauf_wunsch": "",
  "beep": true,
  "sound_theme": "pop",
  "sound_volume": 100,
  "ton_modus": "aus",
  "ton_absenkung": 20,
  "ton_pause_rest_leiser": false,
  "discord_automute": false,
  "ton_ausnahmen": [],
  "autostart": false,
  "autostart_gefragt": false,
  "idle_unload_min": 10,
  "modell_warmhalten": null,
  "stromsparen_leerlauf": true,
  "engine_variant": "",
  "gpu_fallback_grund": "",
  "brimo_vorschlag_grund": "",
  "parakeet_bestaetigt": false,
  "parakeet_mitladen_verweigert": false,
  "parakeet_fallback_grund": "",
  "parakeet_anlaeufe": 0,
  "parakeet_backend_vorher": "",
  "perf_level": "auto",
  "model_size": "",
  "tier": "",
  "t_fenster_s": 0.0,
  "t_laden_s": 0.0,
  "perf_klasse": "",
  "bench_status": "",
  "measured_rtf": 0.0,
  "adaptive_mode": "auto",
  "modellstufe_ms_je_100z": 0.0,
  "modellstufe_mess_status": "",
  "sprosse_gemm_gflops": 0.0,
  "sprosse_gemm_hw": "",
  "hw_fingerprint": "",
  "cleanup": {
    "enabled": true,
    "remove_fillers": true,
    "fillers": [
      "äh",
      "ähm",
      "öhm",
      "ähh",
      "ehm",
      "uhm",
      "hmm",
      "öhem"
    ],
    "capitalize": true,
    "collapse_spaces": true,
    "fix_punct_spacing": true,
    "dictation_commands": false,
    "blockwords_enabled": false,
    "blockwords_mode": "mask",
    "nachbearbeitung": true,
    "nachbearbeitung_gruendlich": true,
    "nachbearbeitung_fuellwoerter": false,
    "nachbearbeitung_selbstkorrektur": false,
    "fuellpartikel_weglassen": false,
    "selbstkorrektur_aufloesen": false,
    "stil_je_programm": false,
    "stil_zuordnung": {},
    "sprosse": "auto",
    "sprosse_bestaetigt": false,
    "modellstufe": "aus",
    "modellstufe_bestaetigt": false
  },
  "telemetrie_optin": false,
  "leaderboard_optin": true,
  "tempo_gesendet_at": 0,
  "tempo_messung_gesendet": false,
  "tempo_bericht_id": "",
  "tempo_bericht_signatur": "",
  "tempo_pending_signatur": "",
  "tempo_pending_id": "",
  "absturz_gesendet_tag": "",
  "absturz_gesendet_n": 0,
  "abzeichen_vitrine": "",
  "avatar_farbe": "",
  "avatar_brille": "",
  "avatar_kappe": "",
  "avatar_zeichen": "",
  "avatar_start_gezeigt": false,
  "lb_handle": "",
  "lb_seq": 0,
  "lb_period": "woche",
  "history_sync_enabled": true,
  "auto_learn": false,
  "onboarded": true,
  "onboarded_accounts": [],
  "settings_updated_at": 0,
  "settings_account": "",
  "history_detailed": false,
  "letzte_version": "",
  "update_von_app": "",
  "neuigkeiten_gesehen": "",
  "mikro_stand": "",
  "setup_grund": "",
  "update_mode": "ask",
  "update_skipped": "",
  "update_still_neustart": false,
  "update_laden": "auto",
  "update_pause_bis": 0,
  "update_akku_min": 30,
  "deinstall_daten": "behalten",
  "sicherung_aktiv": false,
  "sicherung_ordner": "",
  "sicherung_letzte_zeit": 0,
  "sicherung_hash": "",
  "sicherung_fehler": ""
})json";

}  // namespace

const nlohmann::ordered_json& DEFAULTS() {
  static const nlohmann::ordered_json tabelle = nlohmann::ordered_json::parse(DEFAULTS_TEXT);
  return tabelle;
}

namespace {
std::mutex root_mutex;
std::optional<std::filesystem::path> root;
}  // namespace

std::filesystem::path PROJECT_ROOT() {
  std::lock_guard lock(root_mutex);
  if (!root) root = paths::app_root();
  return *root;
}

void project_root_festlegen(std::filesystem::path ordner) {
  std::lock_guard lock(root_mutex);
  root = std::move(ordner);
}

std::filesystem::path default_path() { return PROJECT_ROOT() / "config.default.json"; }

nlohmann::ordered_json deep_merge(const nlohmann::ordered_json& base,
                                  const nlohmann::ordered_json& override_) {
  nlohmann::ordered_json out = base;
  if (!override_.is_object()) return out;
  for (auto it = override_.begin(); it != override_.end(); ++it) {
    auto ziel = out.find(it.key());
    if (ziel != out.end() && ziel->is_object() && it->is_object()) {
      *ziel = deep_merge(*ziel, *it);
    } else {
      out[it.key()] = *it;
    }
  }
  return out;
}

nlohmann::ordered_json load_defaults() {
  nlohmann::ordered_json base = DEFAULTS();
  try {
    std::string text;
    if (!file_ops::read(default_path(), text)) {
      auto datei = json_text::parse(text);
      if (datei.is_object()) base = deep_merge(base, datei);
    }
  } catch (const std::exception&) {
    // A damaged machine-wide defaults file is ignored: the built-in values apply.
  }
  try {
    base.update(weg_spiegel(ausgabeweg_von(base)));
  } catch (const std::exception&) {
  }
  return base;
}

}  // namespace quorvel::config
