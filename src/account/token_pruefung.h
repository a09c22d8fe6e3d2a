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

}  // namespace quorvel::account
