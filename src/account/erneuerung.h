#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "account/account.h"

// Renewing the access token at "/refresh" while rotating the refresh token,
// one refresh at a time in the process and always from what account.bin
// holds, and the bookkeeping of failures: a per-session back-off, the
// rejection mark, a log line without foreign text.
namespace quorvel::account {

using Identitaet = std::pair<std::string, std::string>;

// A refresh or a send was started while this thread holds the state lock:
// the lock order (refresh, then state) is broken and a deadlock waits.
class LockReihenfolge : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};
// Raises LockReihenfolge when the calling thread holds the state lock.
void _ohne_state_lock(std::string_view wo);

// The state the caller goes on with. Never ends a session for a network or
// server failure; marks it rejected only when the server refused it twice
// with a reason code. Must not be called under the state lock.
AccountState refresh(const AccountState& st);

// Merges the error fields of a failed refresh into the stored state, and
// only into a state unchanged since the refresh began; a successful refresh
// has saved its tokens already.
AccountState _commit_refresh_result(const AccountState& before, const AccountState& result,
                                    const Identitaet& identity, std::optional<std::uint64_t> generation);

// Whether `neu` differs from `alt` in a field that decides access: a new
// non-empty token, the status or the rejection mark.
bool _muss_gespeichert_werden(const AccountState* neu, const AccountState* alt) noexcept;

// One failure more for the session: its next refresh waits 30 s doubling to
// 900 s, or the server's longer hint ("retry_after" of `body`, at most a
// day). Under the state lock.
void _refresh_failure(const Identitaet& identity, const Json& body = nullptr);

// The monotonic moment until which refreshes of the session are held back;
// 0 when none are.
double _rueckhalt_frist(const Identitaet& identity);
// A refresh of the session went through: its back-off ends.
void _rueckhalt_entfernen(const Identitaet& identity);

// Forgets every session's back-off and the forced-refresh throttle; at a
// sign-in that stored a new session and at sign-out, under the state lock.
void _clear_session_backoff();

// Marks the stored session rejected when it is still the one of `st` (same
// identity, refresh token and, when given, generation); returns what is
// stored. Errors of the file reach the caller.
AccountState _mark_session_rejected(const AccountState& st, std::optional<std::uint64_t> generation = std::nullopt);

// One log line for an answer of attempt `versuch` that brought no token:
// the status and only a server code known to be harmless.
void _log_refresh_fehler(const Json& code, const Json& body, int versuch) noexcept;

// The speed and crash extras ({"tempo": ...}, {"absturz": ...}, each maybe
// empty) for the refresh of `st` at wall-clock `jetzt`; both empty without
// the account's diagnostic consent.
std::pair<Json, Json> _refresh_diagnostics(const AccountState& st, double jetzt) noexcept;

}  // namespace quorvel::account
