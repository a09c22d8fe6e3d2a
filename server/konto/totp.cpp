#include "konto/totp.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "konto/krypto.h"

namespace quorvel::konto::totp {

namespace {
constexpr std::string_view ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
}

std::string code(std::string_view geheim, int64_t schritt, int stellen, Hash hash) {
  unsigned char zaehler[8];
  for (int i = 7; i >= 0; --i) {
    zaehler[i] = static_cast<unsigned char>(schritt & 0xff);
    schritt >>= 8;
  }
  const EVP_MD* md = hash == Hash::Sha1 ? EVP_sha1() : hash == Hash::Sha256 ? EVP_sha256() : EVP_sha512();
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int laenge = 0;
  HMAC(md, geheim.data(), static_cast<int>(geheim.size()), zaehler, sizeof zaehler, mac, &laenge);
  const unsigned off = mac[laenge - 1] & 0x0f;
  uint32_t wert = (static_cast<uint32_t>(mac[off] & 0x7f) << 24) | (static_cast<uint32_t>(mac[off + 1]) << 16) |
                  (static_cast<uint32_t>(mac[off + 2]) << 8) | mac[off + 3];
  uint32_t teiler = 1;
  for (int i = 0; i < stellen; ++i) teiler *= 10;
  std::string out = std::to_string(wert % teiler);
  return std::string(static_cast<size_t>(stellen) - out.size(), '0') + out;
}

std::optional<int64_t> passender_schritt(std::string_view geheim, std::string_view eingabe, int64_t jetzt,
                                         int64_t letzter) {
  if (eingabe.size() != 6) return std::nullopt;
  const int64_t mitte = jetzt / SCHRITT_S;
  for (int64_t s = mitte - TOLERANZ; s <= mitte + TOLERANZ; ++s)
    if (s > letzter && krypto::gleich(code(geheim, s), eingabe)) return s;
  return std::nullopt;
}

std::string base32(std::string_view bytes) {
  std::string out;
  uint32_t puffer = 0;
  int bits = 0;
  for (unsigned char c : bytes) {
    puffer = (puffer << 8) | c;
    bits += 8;
    while (bits >= 5) {
      out.push_back(ALPHABET[(puffer >> (bits - 5)) & 31]);
      bits -= 5;
    }
  }
  if (bits > 0) out.push_back(ALPHABET[(puffer << (5 - bits)) & 31]);
  return out;
}

std::optional<std::string> base32_aus(std::string_view text) {
  std::string out;
  uint32_t puffer = 0;
  int bits = 0;
  for (char c : text) {
    const auto i = ALPHABET.find(c);
    if (i == std::string_view::npos) return std::nullopt;
    puffer = (puffer << 5) | static_cast<uint32_t>(i);
    bits += 5;
    if (bits >= 8) {
      out.push_back(static_cast<char>((puffer >> (bits - 8)) & 0xff));
      bits -= 8;
    }
  }
  return out;
}

}  // namespace quorvel::konto::totp
