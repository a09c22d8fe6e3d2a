#pragma once

#include <string_view>

// The fixed labels of the pairing protocol. The phone side uses exactly these
// bytes, so they never change; tests/phone/daten/schluessel_vektoren.json holds
// the values they give, for the phone side to check against.
namespace quorvel::handy::schluessel {

// HKDF info of the per-phone key K (16 bytes).
inline constexpr std::string_view INFO = "quorvel-handy-k1";
// HKDF info of the relay drop key (24 bytes).
inline constexpr std::string_view INFO_EINWURF = "quorvel-handy-einwurf-v1";
// HMAC label of the pairing proof (19 bytes, ending in a colon).
inline constexpr std::string_view BEWEIS_LABEL = "quorvel-handy-bew1:";

static_assert(INFO.size() == 16 && INFO_EINWURF.size() == 24 && BEWEIS_LABEL.size() == 19);

}  // namespace quorvel::handy::schluessel
