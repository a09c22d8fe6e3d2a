#pragma once

#include <string>
#include <string_view>

namespace quorvel::sha256 {

// SHA-256 of `bytes` as 64 lower-case hex digits; empty only when the
// digest could not be computed (no hash is empty, so callers can tell).
std::string hex(std::string_view bytes);

}  // namespace quorvel::sha256
