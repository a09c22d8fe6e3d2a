#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The account server's signing keys: the pinned key first, then the keys
// accepted beside it while the signing key is exchanged, so installed copies
// are never locked out. They are a setting of the build (Ed25519 public
// keys, standard Base64, separated by commas, the pinned key first). The ring
// fails closed: a broken key is skipped, an empty ring verifies nothing.
namespace quorvel::signatur_ring {

// Hits remembered at most.
inline constexpr std::size_t MERK_GRENZE = 64;

// Whether `signatur` is a valid Ed25519 signature over exactly `daten` under
// any key of the ring, tried in order. A repeated check under the same ring
// answers from memory. Never raises.
bool pruefe_signatur(std::span<const std::uint8_t> signatur, std::span<const std::uint8_t> daten) noexcept;

// The ring: the pinned key unchanged, then each further key that is not
// empty and not yet in it.
std::vector<std::string> schluessel_b64();

// Forgets every remembered hit and parsed key (tests, a key exchange by
// hand).
void speicher_leeren();
// Remembered hits.
std::size_t gemerkt_anzahl();

// Raised whenever the ring or its memory changes, so a verdict drawn from a
// check under the ring can tell it is stale.
std::uint64_t ring_stand() noexcept;

// Test seam: the keys in place of the build's, pinned first; an empty list
// goes back to the build's.
void setze_schluessel(std::vector<std::string> schluessel);

}  // namespace quorvel::signatur_ring
