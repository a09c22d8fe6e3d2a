#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "account/zaehlende_sperre.h"

namespace quorvel::platform {
class Clock;
}

// The account client's fixed values and the state it keeps for the whole
// process. Loading touches no file, setting or network: everything here is
// set up in memory only.
namespace quorvel::account {

// The server codes the log line of a failed "/refresh" may name; any other
// code is logged as unknown, never by its text.
inline constexpr std::array<std::string_view, 6> REFRESH_LOG_CODES = {
    "no_refresh_token", "internal_error", "account_unavailable", "internal", "rate_limited", "session_invalid"};

// Paths the request core may send up to three times (every GET may too).
inline constexpr std::array<std::string_view, 6> RETRY_SAFE = {"/login/2fa", "/login",  "/reset/start",
                                                               "/refresh",   "/me",     "/leaderboard"};

// A server error code: the whole text of a-z, 0-9 and "_".
inline constexpr const char* SLUG = "^[a-z0-9_]+$";
bool ist_slug(std::string_view text) noexcept;

inline constexpr double SIG_BREMSE_S = 60.0;
inline constexpr double SIG_VERDACHT_S = 900.0;
inline constexpr double UHRVERSATZ_FRIST_S = 300.0;
inline constexpr double FASSUNG_VERSUCH_ABSTAND_S = 600.0;
inline constexpr int GAST_START_VERSUCHE = 2;
inline constexpr double GAST_START_PAUSE_S = 2.0;
inline constexpr double GAST_START_FRIST_S = 25.0;

// The speed report's sending marks in the settings and the values that clear
// them after the diagnostic consent was revoked.
const std::vector<std::pair<std::string, nlohmann::ordered_json>>& TEMPO_MARKEN();

// The German sentence of each message key, for a catalogue that lacks it.
const std::map<std::string, std::string, std::less<>>& FALLBACK();

// Serialises token rotation; always taken before the state lock and after
// the sync consent's exchange lock. Re-entrant; it counts how deep the
// calling thread holds it, so the consent exchange can check that order.
using RefreshLock = ZaehlendeSperre<struct RefreshLockArt>;
RefreshLock& _refresh_lock();

// Raised by one at every sign-in that starts a new session and at every
// sign-out, under the state lock; a token refresh leaves it.
extern std::atomic<std::uint64_t> _state_generation;

// Wall-clock seconds of the last 200 answer whose access token failed the
// signature check; 0 = never.
extern std::atomic<double> _sig_defekt_seit;
// Wall-clock seconds of the last forced refresh that brought new tokens.
extern std::atomic<double> _last_force_at;
// Monotonic seconds of the last app-version report the gate let through.
extern std::atomic<double> _fassung_versuch_at;

// This thread's write check of the session it works on: a false answer
// means the session moved on and nothing may be written or sent.
struct SessionWriteContext {
  std::function<bool()> guard;
};
SessionWriteContext& _session_write_context();

// The session an authorised request of this thread is bound to: identity
// (sub, sid) and the generation the bound action began under (none: not
// compared).
struct AuthBinding {
  std::pair<std::string, std::string> identity;
  std::optional<std::uint64_t> generation;
};
struct AuthRequestOwner {
  std::optional<AuthBinding> binding;
};
AuthRequestOwner& _auth_request_owner();

// Held-back refreshes per session identity: the monotonic deadline and the
// consecutive failures (at most 6). The mutex is a leaf: nothing else is
// taken while it is held.
struct RefreshRueckhalt {
  double frist = 0.0;
  int fehler = 0;
};
using RefreshBackoff = std::map<std::pair<std::string, std::string>, RefreshRueckhalt>;
std::mutex& _refresh_backoff_lock();
RefreshBackoff& _refresh_backoff();

// Forming the guest device key once per run; the cache is read and written
// only under the lock.
std::mutex& _geraete_schluessel_lock();
std::string& _geraete_schluessel_cache();

// The clocks the account client waits and stamps by: monotonic seconds (the
// waits between attempts, the back-off, the version gate) and wall-clock
// Unix seconds (token expiry, the signature windows, HTTP dates).
std::shared_ptr<platform::Clock> mono_uhr();
double wand_jetzt();
// Test seam: virtual clocks; none puts the machine's back.
void setze_uhren(std::shared_ptr<platform::Clock> mono, std::function<double()> wand);

}  // namespace quorvel::account
