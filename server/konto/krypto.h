#pragma once

// Small crypto helpers of the account service on libsodium: encodings,
// random tokens, digests and sealing. May include only the standard library.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::konto::krypto {

// Standard Base64 with "=" padding (the token form) and its strict reverse.
std::string base64(std::string_view bytes);
std::optional<std::string> base64_aus(std::string_view text);

// URL-safe Base64 without padding of `n` random bytes: 32 give the 43
// characters of a refresh token.
std::string zufall_token(size_t n = 32);
// True for the form of a refresh token: 43 of [A-Za-z0-9_-].
bool ist_refresh_form(std::string_view text);

std::string zufall_hex(size_t n);
std::string zufall_bytes(size_t n);

std::string sha256(std::string_view bytes);
std::string hex(std::string_view bytes, bool gross = false);

// Lower-case hex SHA-256: how tokens and codes are kept in the database.
std::string token_hash(std::string_view token);

// Seals `klartext` under a key derived from `schluesseltext`; only who
// knows that text can open it again.
std::string versiegeln(std::string_view schluesseltext, std::string_view klartext);
std::optional<std::string> oeffnen(std::string_view schluesseltext, std::string_view siegel);

// Compares in time that does not depend on where the texts differ.
bool gleich(std::string_view a, std::string_view b);

// Raises std::runtime_error when libsodium cannot start.
void starten();

}  // namespace quorvel::konto::krypto
