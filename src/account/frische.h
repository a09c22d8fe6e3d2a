#pragma once

#include <functional>
#include <optional>

#include "account/account.h"

// A usable session on demand: the access token is renewed only when it runs
// out within the margin or the app version is still to be reported, and two
// callers never rotate one refresh token twice.
namespace quorvel::account {

// The state to use from now on, replacing the caller's `st`: the disk's when
// it holds newer tokens or a sign-out, renewed when due. After a failed
// refresh it is still signed in with its old tokens. `guard`, when given,
// is asked first and before the refresh; a false answer leaves `st` as it
// is. None only when `st` is none and account.bin is unreadable. Blocks for
// a whole refresh; not on the interface thread, not under the state lock.
std::optional<AccountState> ensure_fresh(const std::optional<AccountState>& st, double margin = 120.0,
                                         const std::function<bool()>& guard = {});

// Renews now, whatever the token's lifetime, unless the last forced refresh
// that brought new tokens lies less than `min_interval` seconds back. None
// when account.bin is there but unreadable.
std::optional<AccountState> force_refresh(double min_interval = 0.0);

}  // namespace quorvel::account
