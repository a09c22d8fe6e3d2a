#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

// The preferences that follow the account from device to device: which keys
// they are, whom the local copy belongs to, which badge memos a change
// records, and when a server copy replaces the local one. Qt-free.
namespace quorvel::fenster::einstellungen_sync {

using Json = nlohmann::ordered_json;

inline constexpr std::array<std::string_view, 29> SYNC_KEYS = {
    "ui_language",  "language",         "ptt_key",        "toggle_key",        "auto_enter",
    "restore_clipboard", "password_guard", "beep",         "sound_theme",       "sound_volume",
    "stream_min_chars", "theme",        "accent",         "accent_eigen",      "skin",
    "skin_bg",      "style_preset",     "auto_learn",     "leaderboard_optin", "reduced_motion",
    "bewegung",     "ladebalken_aktiv", "update_mode",    "history_detailed",  "lb_period",
    "ton_modus",    "ton_absenkung",    "ton_pause_rest_leiser", "history_sync_enabled"};
bool ist_sync_key(std::string_view key) noexcept;

// The badge memo group of a synced key ("sprache", "kuerzel_selbst", "ton").
std::optional<std::string_view> merker_gruppe(std::string_view key) noexcept;

inline constexpr std::string_view ST_UNBOUND = "unbound";
inline constexpr std::string_view ST_PENDING = "pending";
inline constexpr std::string_view ST_BOUND = "bound";
// Whose the local synced preferences are: "unbound" without a usable
// account (an empty key counts as none, even against an empty owner),
// "bound" when `settings_account` names this account, else "pending".
std::string_view bindungs_zustand(const std::string& konto_key, bool angemeldet, const Json& settings_account);

// Text, truth value or number: the only values that are collected or adopted.
bool skalar(const Json& wert) noexcept;

// The synced keys of `werte` with a scalar value, in key order.
Json sammeln(const Json& werte);

// The defaults of the synced keys that have one.
Json default_prefs(const Json& defaults);

// The memos a map of changed keys records, in order: per synced key
// "einstellung", its group's memo, "ton:<theme>" for a sound theme and
// "waechter" for a ducking mode other than off.
std::vector<std::string> merker_fuer(const Json& geaendert);

// An integer stamp of a setting; 0 for anything else.
long long stempel(const Json& wert) noexcept;

// The patch that adopts a server copy, or none when it is not adopted: an
// empty copy or one that is no map never; otherwise when its stamp is newer
// than the local one, or always with `force`, where a key the copy lacks
// falls back to its default. Carries the server's stamp and the account key.
std::optional<Json> server_patch(const Json& settings, const Json& stamp, long long lokal, bool force,
                                 const Json& defaults, const std::string& konto_key);

// The interface language of `ui_language`: the part before the first "-",
// lower-cased; empty for none.
std::string ui_sprache(const Json& ui_language);

// The bridge's state of this area.
struct Felder {
  // The user's motion level is "aus", as last reconciled.
  bool reduced_motion = false;
  // Uploads started; the one under way, and the newest one waiting for it
  // (the whole synced copy with its stamp).
  int uploads = 0;
  bool upload_laeuft = false;
  std::optional<std::pair<Json, long long>> wartend;
};

}  // namespace quorvel::fenster::einstellungen_sync
