#pragma once

#include <optional>
#include <string>

#include "account/account.h"

// Whether the legal terms (terms of use and privacy notice) were accepted.
namespace quorvel::account::legal_acceptance {

// True only for a current server-signed acceptance in the account state.
// The proofs are not checked in this build, so nothing has been accepted.
// Never raises.
bool local_access_allowed() noexcept;
// True only when the current terms are accepted for the signed-in account,
// from what is held in memory. Never raises.
bool cached_accepted() noexcept;

// The account whose acceptance counts, taken only from the verified
// server-signed token of `state`; empty when there is none.
std::string subject_id(const std::optional<AccountState>& state);

}  // namespace quorvel::account::legal_acceptance
