#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The OpenSSL primitives the phone-notes protocol is built from, behind plain
// byte strings. Internal to the phone area: the protocol modules call these,
// nothing outside does.
namespace quorvel::handy::krypto {

using Bytes = std::string;

// `n` bytes from the system's secure random source; raises std::runtime_error
// when the source fails.
Bytes zufall(std::size_t n);

// Raw X25519 (RFC 7748). Raise std::invalid_argument for a key of another
// length, and for a peer key of small order (all-zero shared secret).
Bytes x25519_oeffentlich(std::string_view priv);
Bytes x25519(std::string_view priv, std::string_view peer_pub);

// HKDF-SHA256 (RFC 5869); an empty salt is the default of zero bytes.
Bytes hkdf_sha256(std::string_view ikm, std::string_view salt, std::string_view info, std::size_t laenge);
Bytes hmac_sha256(std::string_view key, std::string_view daten);
Bytes sha256(std::string_view daten);

// AES-256-GCM with a 12-byte nonce and a 16-byte tag after the ciphertext.
Bytes gcm_versiegeln(std::string_view key, std::string_view nonce, std::string_view aad, std::string_view klartext);
// None when the tag does not match.
std::optional<Bytes> gcm_oeffnen(std::string_view key, std::string_view nonce, std::string_view aad,
                                 std::string_view versiegelt);

// Strict UTF-8: no overlong forms, no encoded surrogates, nothing past U+10FFFF.
bool ist_utf8(std::string_view text);

}  // namespace quorvel::handy::krypto
