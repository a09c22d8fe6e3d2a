#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "account/account.h"

// The one place where a 200 token answer of the account server (sign-in,
// guest start, refresh) becomes the stored session: verified, carried over
// from the same account, written, and handed back only as it reads back.
namespace quorvel::account {

// The state the caller goes on with: the stored new session, the stored
// state unchanged (a late or foreign refresh answer, a failed write), or the
// bad-token error state when there is no session to keep. The refresh path
// passes the identity and generation it started under; a sign-in passes
// neither and, once its session reads back intact, raises the generation
// and drops every throttle of earlier sessions. Raises nothing of its own.
AccountState _from_tokens(const Json& body,
                          const std::optional<std::pair<std::string, std::string>>& expected_identity = std::nullopt,
                          std::optional<std::uint64_t> expected_generation = std::nullopt);

// Builds, carries over, stores and reads back; the caller holds the state
// lock.
AccountState _from_tokens_locked(const Json& body);

// Writes `candidate` and returns what reads back from disk, `fallback` when
// the file cannot be read back.
AccountState _persist_token_state(const AccountState& candidate, const AccountState& fallback);

}  // namespace quorvel::account
