#pragma once

// Whether the legal terms (terms of use and privacy notice) were accepted.
namespace quorvel::account::legal_acceptance {

// True only for a current server-signed acceptance in the account state.
// No account state exists yet, so nothing has been accepted. Never raises.
bool local_access_allowed() noexcept;

}  // namespace quorvel::account::legal_acceptance
