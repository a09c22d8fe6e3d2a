#include "core/zufall.h"

#include <openssl/rand.h>

#include <array>
#include <stdexcept>

namespace quorvel::zufall {

std::string hex(std::size_t bytes) {
  std::array<unsigned char, 64> puffer{};
  if (bytes > puffer.size() || RAND_bytes(puffer.data(), static_cast<int>(bytes)) != 1) {
    throw std::runtime_error("no secure random bytes");
  }
  static constexpr char HEX[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < bytes; ++i) {
    text += HEX[puffer[i] >> 4];
    text += HEX[puffer[i] & 0xF];
  }
  return text;
}

}  // namespace quorvel::zufall
