#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// Hybrid public-key encryption, base mode, single shot: DHKEM(X25519,
// HKDF-SHA256), HKDF-SHA256 and AES-GCM with a 16- or 32-byte key. Sealing
// and opening are this one implementation, for the feedback envelopes the
// program writes and the account service opens.
namespace quorvel::hpke {

using Bytes = std::string;

class HpkeFehler : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::size_t SCHLUESSEL = 32;  // X25519 key bytes, either half
inline constexpr std::size_t TAG = 16;

struct Schluesselpaar {
  Bytes privat;
  Bytes oeffentlich;
};
Schluesselpaar erzeuge_schluesselpaar();
// Raises HpkeFehler for anything but 32 bytes.
Bytes oeffentlich_zu(const Bytes& privat);

// What the key schedule derives.
struct Plan {
  Bytes key;
  Bytes base_nonce;
  Bytes exporter_secret;
};
Plan schluesselplan(const Bytes& shared_secret, const Bytes& info, std::size_t aead_key_laenge);
// The KEM's shared secret of the ephemeral private key and the recipient's
// public key (sending side).
Bytes encap_geheimnis(const Bytes& sk_e, const Bytes& pk_r);
Bytes decap_geheimnis(const Bytes& enc, const Bytes& sk_r);

// The encapsulated key (32 bytes) followed by the ciphertext with its tag.
// `sk_e` fixes the ephemeral key (test vectors); else a fresh one is drawn.
// Raises HpkeFehler for a public key that is not 32 usable bytes.
Bytes versiegle(const Bytes& pk_r, const Bytes& info, const Bytes& aad, const Bytes& klartext,
                std::size_t aead_key_laenge = 32, const std::optional<Bytes>& sk_e = std::nullopt);
// The plaintext, or none when the tag does not check (another key, info or
// aad, or changed bytes).
std::optional<Bytes> oeffne(const Bytes& sk_r, const Bytes& versiegelt, const Bytes& info, const Bytes& aad,
                            std::size_t aead_key_laenge = 32);

}  // namespace quorvel::hpke
