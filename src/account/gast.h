#pragma once

#include <string>

#include "account/account.h"

// Using the program without an account: a guest session for this PC, and
// the move of a guest's booked words into the account signed in afterwards,
// so no word is lost or counted twice. Both wait for the network; worker
// threads only.
namespace quorvel::account {

// The stored guest session; or, storing nothing, "device_limit" (with the
// account's device sessions) or "error" with the sentence. `replace` as for
// a sign-in.
AccountState gast_start(const std::string& replace = {});

// Moves the words of the guest session `gast_state` into the account now
// signed in: {"ok", "woerter" moved by the server, "umgeschrieben" ledger
// lines moved here}, on failure also "fehler" (a short code) and "meldung"
// (the sentence). Never raises.
Json gast_uebernehmen(const AccountState& gast_state);

}  // namespace quorvel::account
