#include "core/zufall.h"

#include <openssl/rand.h>

#include <array>
#include <stdexcept>
#include <string>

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

std::string uuid4_hex() {
  std::string h = hex(16);
  h[12] = '4';
  static constexpr char VARIANTE[] = "89ab";
  h[16] = VARIANTE[std::stoi(h.substr(16, 1), nullptr, 16) & 3];
  return h;
}

}  // namespace quorvel::zufall
