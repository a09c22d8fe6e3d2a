#pragma once

#include <cstddef>
#include <string>

// Tokens, challenges and secrets from the system's secure random source.
namespace quorvel::zufall {

// `bytes` random bytes (at most 64) as lower-case hex digits; raises
// std::runtime_error when the source fails.
std::string hex(std::size_t bytes);

// A random version-4 UUID as 32 lower-case hex digits without hyphens.
std::string uuid4_hex();

}  // namespace quorvel::zufall
