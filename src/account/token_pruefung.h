#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

// The account server's access tokens: the Base64 payload and the Base64
// Ed25519 signature over the payload's bytes, joined by one ".". A claim is
// trusted only once the signature matches the server's key ring.
namespace quorvel::account {

// The signed payload, also of an expired token; null for anything that does
// not verify. Never raises.
nlohmann::ordered_json _verify_access_sig(std::string_view token) noexcept;

// The payload of a signed token of the access kind with no special purpose,
// expired or not: what a session may be taken from offline. Null otherwise.
// Never raises.
nlohmann::ordered_json _verify_access_art(std::string_view token) noexcept;

// The payload of a working access token (verified, no special purpose, the
// access kind, an expiry not yet passed on the wall clock); null otherwise.
// Never raises.
nlohmann::ordered_json verify_access(std::string_view token) noexcept;

struct AccountState;

// While the brake is active (SIG_BREMSE_S after a 200 answer whose token
// failed the check) no refresh goes to the network; while the suspicion is
// fresh (SIG_VERDACHT_S) a 401 does not end the session.
bool _sig_bremse_aktiv() noexcept;
bool _sig_verdacht_frisch() noexcept;

// The state to go on with after a 200 answer whose access token failed the
// signature check: the stored session unchanged (nothing is written), or an
// error state with the bad-token sentence when there is none.
AccountState _antwort_ohne_signatur();

}  // namespace quorvel::account
