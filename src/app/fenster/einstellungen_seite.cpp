#include "app/fenster/einstellungen_seite.h"

#include <algorithm>

namespace quorvel::fenster::einstellungen_seite {

const std::array<std::string_view, 49> SETTINGS_KEYS = {
    "backend",          "model",
    "language",         "cpu_threads",
    "compute_type",     "ptt_key",
    "toggle_key",       "auto_enter",
    "zuhoeren_halten_key", "zuhoeren_umschalten_key",
    "ausgabeweg",       "inject_method",
    "stream_inject",    "inject_strict",
    "diktat_in_zwischenablage", "zielrahmen_leuchten",
    "mitlaufen",        "live_preview",
    "untertitel",       "beep",
    "sound_theme",      "sound_volume",
    "aufnahme_limit_aktiv", "aufnahme_limit_minuten",
    "autostart",        "reduced_motion",
    "bewegung",         "externer_ausloeser",
    "stromsparen_leerlauf", "einfuege_weg_je_programm",
    "ladebalken_aktiv", "auslastung_anzeige",
    "avatar_still",     "avatar_aus",
    "theme",            "accent",
    "idle_unload_min",  "ui_language",
    "input_device",     "modell_warmhalten",
    "input_device_kennung", "adaptive_mode",
    "perf_level",       "ton_modus",
    "ton_absenkung",    "ton_pause_rest_leiser",
    "discord_automute", "history_sync_enabled",
    "zeichnen",
};

const std::array<std::string_view, 29> RESET_PROTECTED = {
    "onboarded",        "onboarded_accounts", "account_enabled",   "autostart_gefragt", "ui_v3",
    "hw_fingerprint",   "settings_updated_at", "settings_account", "lb_seq",            "lb_handle",
    "lb_handle_changes", "backend",           "cpu_threads",       "live_preview",      "model_size",
    "compute_type",     "tier",               "engine_variant",    "measured_rtf",      "accuracy_reduced",
    "beam_size",        "t_fenster_s",        "t_laden_s",         "perf_klasse",       "bench_status",
    "sprosse_gemm_gflops", "sprosse_gemm_hw", "mikro_einmessung",  "neuigkeiten_gesehen",
};

const std::array<std::string_view, 8> CLEANUP_SCHALTER = {
    "nachbearbeitung",         "nachbearbeitung_gruendlich", "nachbearbeitung_fuellwoerter",
    "nachbearbeitung_selbstkorrektur", "fuellpartikel_weglassen", "selbstkorrektur_aufloesen",
    "stil_je_programm",        "sprosse_bestaetigt",
};

bool ist_settings_key(std::string_view key) {
  return std::find(SETTINGS_KEYS.begin(), SETTINGS_KEYS.end(), key) != SETTINGS_KEYS.end();
}

bool ist_geschuetzt(std::string_view key) {
  return std::find(RESET_PROTECTED.begin(), RESET_PROTECTED.end(), key) != RESET_PROTECTED.end();
}

nlohmann::ordered_json stufe_patch(const nlohmann::ordered_json& stufe, const std::string& backend) {
  const std::string s = stufe.is_string() ? stufe.get<std::string>() : std::string();
  if (s == "fast") return {{"model_size", ""}, {"beam_size", 5}};
  if (s == "light") {
    if (backend == "whispercpp") return {{"beam_size", 2}};
    return {{"model_size", "small"}};
  }
  return nlohmann::ordered_json::object();
}

}  // namespace quorvel::fenster::einstellungen_seite
