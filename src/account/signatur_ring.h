#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The account server's signing keys: the pinned key first, then the keys of a
// key change. They are a setting of the build (Ed25519 public keys, Base64,
// separated by commas); a build without them verifies nothing.
namespace quorvel::signatur_ring {

// Whether the Ed25519 `signatur` over `daten` matches any key of the ring. A
// broken key is skipped; an empty ring verifies nothing. Never raises.
bool pruefe_signatur(std::span<const std::uint8_t> signatur, std::span<const std::uint8_t> daten) noexcept;

// Test seam: the ring's keys in place of the build's (Base64 texts); an
// empty list goes back to the build's.
void setze_schluessel(std::vector<std::string> schluessel_b64);

}  // namespace quorvel::signatur_ring
