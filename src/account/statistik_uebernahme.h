#pragma once

#include <cstdint>
#include <optional>

#include "account/account.h"

// The server's word statistics ("stats" with "zahlen_korrektur") taken over
// into a state. Additive: a stale or repeated answer never lowers the total
// or the current day's or week's count; only a new correction may.
namespace quorvel::account {

// Merges the answer's block into `st` in place; saves nothing. A missing or
// malformed block changes nothing.
void _stats_uebernehmen(AccountState& st, const Json& quelle);

// For an answer whose caller holds no state of its own: merges into the
// stored state and saves it, provided the session is still the one the
// request was made for (`request_state` and `generation`, when given).
// Never raises.
void _uebernehme_stats_snapshot(const Json& body, const std::optional<AccountState>& request_state = std::nullopt,
                                std::optional<std::uint64_t> generation = std::nullopt) noexcept;

}  // namespace quorvel::account
