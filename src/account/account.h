#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quorvel::config {
class Config;
}

// The account state of this device: who is signed in, the session tokens,
// the statistics and proofs the server last handed over, kept in the
// protected file account.bin of the account folder.
namespace quorvel::account {

using Json = nlohmann::ordered_json;

// A guest session's synthetic address ends in this; the domain lies under a
// top-level domain reserved as invalid, so no mail is ever delivered there.
inline constexpr const char* GAST_MAIL_ENDUNG = "@gast.quorvel.invalid";

// The session record. A record built without fields is the empty state (not
// signed in). The field order is the key order of the stored file.
struct AccountState {
  std::string status = "loggedout";
  std::string email;
  std::string access_token;
  double access_exp = 0.0;
  std::string refresh_token;
  std::string refresh_next;
  double checked_at = 0.0;
  long long srv_words_total = 0;
  long long srv_day_words = 0;
  std::string srv_day_key;
  long long srv_week_words = 0;
  std::string srv_week_key;
  long long srv_month_words = 0;
  double srv_stats_at = 0.0;
  long long srv_streak = 0;
  long long srv_best_streak = 0;
  std::string srv_streak_day;
  long long srv_korrektur_id = 0;
  long long srv_korrigiert = 0;
  std::string korrektur_text;
  long long korrektur_abzug = 0;
  long long korrektur_offen = 0;
  bool session_rejected = false;
  std::string legal_proof;
  std::string sync_proof;
  std::string diagnostic_proof;
  bool diagnostic_disabled_locally = true;
  bool diagnostic_revocation_pending = false;
  bool sync_disabled_locally = false;
  bool sync_revocation_pending = false;
  std::string legal_terms_version;
  std::string legal_privacy_version;
  std::string legal_subject;
  Json microsoft_protection_record = Json::object();
  std::string message;
  // Devices of a "device_limit" answer; never stored.
  Json devices = Json::array();

  bool operator==(const AccountState&) const = default;

  // A session exists: a refresh token the server has not refused. An expired
  // access token does not matter, so a device offline stays signed in.
  bool is_logged_in() const noexcept;
  // The payload of the access token as its signature proves it (also of an
  // expired token, so signed fields stay readable offline); empty without a
  // token that verifies. The plain fields are never consulted.
  Json _signed_payload() const;
  bool ist_gast() const noexcept;
  // When the server last spoke to this device, in Unix seconds.
  std::optional<double> letzter_serverkontakt() const noexcept;
  // Empty for a guest: the synthetic address is never shown.
  std::string anzeige_email() const;
};

// The record as the stored file holds it: every field but `devices`, in
// declaration order.
Json als_json(const AccountState& st);
// The declared fields of `obj`; others are dropped, missing or null ones take
// their defaults. Raises std::invalid_argument for a field of the wrong kind.
AccountState aus_json(const Json& obj);

// ("sub", "sid") of the state's signed payload, empty texts when absent; two
// states with equal pairs belong to the same session.
std::pair<std::string, std::string> session_identity(const AccountState& st);

// The owner key of rescued and stored audio: "account:" and the signed-in
// account's key, "local" when nobody ever signed in here, empty when no
// owner can be told (an unreadable state, a refused session that still
// carries its address). Never raises.
std::string rescue_owner_key() noexcept;
// Test seam: where the owner key comes from (empty: the stored state).
void set_rescue_owner_quelle(std::function<std::string()> quelle);

// The stored state; the empty state when the file is missing or unreadable.
AccountState load_state();
// The stored state; the empty state for a missing file, none for a file that
// is there but cannot be read, so a caller holding a good state keeps it.
std::optional<AccountState> load_state_strict();
// Stores `st` as account.bin, protected; nothing when the protection
// refuses. On a system without any data protection the state is kept in
// memory for this run instead and every read gives it back. A `guard` that
// answers false (before the write or once the state lock is held) stops it;
// without one, the guard this thread set for its session applies. Never
// raises: a caller that must know whether the state is durable reads it back.
void save_state(const AccountState& st, const std::function<bool()>& guard = {});
// A sign-in held in memory only (no data protection here): it ends with the
// program, which the user is told. Never raises.
bool anmeldung_nur_im_lauf() noexcept;

// Where the account client finds the running program's live settings: the
// program sets it once it holds them; unset, the client loads its own. Any
// thread.
using ConfigQuelle = std::function<config::Config*()>;
void set_config_quelle(ConfigQuelle quelle);

// The settings the speed report's marks are read and written in: what the
// source answers, borrowed from its owner; when no source is set, or it
// raises or answers null, the settings freshly loaded from config.json.
std::shared_ptr<config::Config> _tempo_config();

}  // namespace quorvel::account
