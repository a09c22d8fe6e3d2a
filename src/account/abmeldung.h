#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "account/account.h"

// Setting a new password for a person who cannot sign in, and signing this
// PC out: the stored session goes at once, the server is asked afterwards
// to invalidate its refresh tokens. None of them raises for the network.
namespace quorvel::account {

// Whether the request was accepted, and the sentence to show.
using Bescheid = std::pair<bool, std::string>;

// Asks for the reset mail; the server answers alike whether or not an
// account has the address.
Bescheid reset_start(const std::string& email);
// Sets the new password with the token of the mail; the local state stays.
Bescheid reset_finish(const std::string& email, const std::string& token, const std::string& new_password);

// Signs out the session of `st`, the state the caller decided to sign out,
// unless the stored one is another session or, with `expected_generation`
// (read with `st` under the state lock), a sign-in or sign-out came in
// between: false then, and nothing is touched. The local removal stands
// whatever the server does.
bool logout(const AccountState& st, std::optional<std::uint64_t> expected_generation = std::nullopt);

}  // namespace quorvel::account
