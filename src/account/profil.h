#pragma once

#include "account/account.h"

// The signed-in account's profile at the account server: its snapshot, the
// synchronised settings, the onboarding mark and the avatar choice. All best
// effort on worker threads: nothing raises, a failed call leaves the local
// state as it was, and the caller decides when to try again.
namespace quorvel::account {

// {"ok", "auth", "handle", "onboarded", "settings", "settings_updated_at"}.
// "ok" is true only for a 200 answer that still belongs to the session that
// asked, so a failure is never taken for an account without settings;
// "auth" is false only for a 401 (repeating is pointless). An answer that
// arrives for a session gone meanwhile gives only {"ok": false, "auth":
// true} and nothing of it is taken over. Takes the server's statistics and
// the guest-retention notice over.
Json server_me();

// Whether the server answered 200. The settings and the avatar choice are
// not sent while the legal terms wait to be accepted; the onboarding mark
// is, since a lost mark would ask the name step again.
bool push_settings(const Json& settings, long long updated_at);
bool mark_onboarded();
bool push_avatar_wahl(const Json& payload);

}  // namespace quorvel::account
