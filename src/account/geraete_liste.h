#pragma once

#include <optional>
#include <string>

#include "account/account.h"

// The account's signed-in devices (sessions), signing another device out,
// and deleting the own account on the server. Worker threads only; nothing
// raises. Deleting signs nobody out here: the caller does that once the
// user saw the confirmation.
namespace quorvel::account {

// The entries as the server sends them, each with "current" telling the
// session that asks; empty when both attempts fail (a refused token is
// tried once more after the session was looked at again). `st`: the state
// the caller loaded; none: the stored one.
Json list_devices(std::optional<AccountState> st);
// Whether the server signed the session `session_id` out; tried once.
bool revoke_device(std::optional<AccountState> st, const std::string& session_id);

// Success: {"ok": true, "vorgemerkt", "faellig_at", "pending", "mail",
// "code": "", "retry_after": 0}; a scheduled deletion can be revoked until
// "faellig_at". Failure: {"ok": false, "code", "retry_after"} with the kind
// "zeit" (no answer in time), "netz" (no answer), "sitzung" (no or another
// session), "drossel" (too many attempts) or "server".
Json delete_account();

}  // namespace quorvel::account
