#pragma once

// Time-based one-time codes of RFC 6238 (HOTP of RFC 4226 over 30-second
// steps), the form every authenticator app reads.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::konto::totp {

enum class Hash { Sha1, Sha256, Sha512 };

inline constexpr int64_t SCHRITT_S = 30;
// Codes of one step before or after count, for clocks a little apart.
inline constexpr int64_t TOLERANZ = 1;

// The code of time step `schritt` for the raw secret `geheim`.
std::string code(std::string_view geheim, int64_t schritt, int stellen = 6, Hash hash = Hash::Sha1);

// The step within the tolerance around `jetzt` whose code is `eingabe` and
// that lies after `letzter` (a step used once never counts again).
std::optional<int64_t> passender_schritt(std::string_view geheim, std::string_view eingabe, int64_t jetzt,
                                         int64_t letzter);

std::string base32(std::string_view bytes);
std::optional<std::string> base32_aus(std::string_view text);

}  // namespace quorvel::konto::totp
