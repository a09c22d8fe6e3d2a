#include "konto/krypto.h"

#include <sodium.h>

#include <stdexcept>
#include <vector>

namespace quorvel::konto::krypto {

namespace {

std::string b64(std::string_view bytes, int variante) {
  std::string out(sodium_base64_encoded_len(bytes.size(), variante), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    variante);
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}

constexpr std::string_view SIEGEL_KONTEXT = "quorvel-konto-siegel";

std::string siegel_schluessel(std::string_view text) {
  std::string k(crypto_secretbox_KEYBYTES, '\0');
  crypto_generichash(reinterpret_cast<unsigned char*>(k.data()), k.size(),
                     reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                     reinterpret_cast<const unsigned char*>(SIEGEL_KONTEXT.data()), SIEGEL_KONTEXT.size());
  return k;
}

}  // namespace

void starten() {
  if (sodium_init() < 0) throw std::runtime_error("[konto] libsodium failed to start");
}

std::string base64(std::string_view bytes) { return b64(bytes, sodium_base64_VARIANT_ORIGINAL); }

std::optional<std::string> base64_aus(std::string_view text) {
  std::string out(text.size() / 4 * 3 + 3, '\0');
  size_t laenge = 0;
  const char* ende = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &laenge, &ende, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      ende != text.data() + text.size())
    return std::nullopt;
  out.resize(laenge);
  return out;
}

std::string zufall_bytes(size_t n) {
  std::string out(n, '\0');
  randombytes_buf(out.data(), n);
  return out;
}

std::string zufall_token(size_t n) { return b64(zufall_bytes(n), sodium_base64_VARIANT_URLSAFE_NO_PADDING); }

bool ist_refresh_form(std::string_view text) {
  if (text.size() != 43) return false;
  for (char c : text) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::string zufall_hex(size_t n) { return hex(zufall_bytes(n)); }

std::string sha256(std::string_view bytes) {
  std::string out(crypto_hash_sha256_BYTES, '\0');
  crypto_hash_sha256(reinterpret_cast<unsigned char*>(out.data()), reinterpret_cast<const unsigned char*>(bytes.data()),
                     bytes.size());
  return out;
}

std::string hex(std::string_view bytes, bool gross) {
  static constexpr char KLEIN[] = "0123456789abcdef";
  static constexpr char GROSS[] = "0123456789ABCDEF";
  const char* ziffern = gross ? GROSS : KLEIN;
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out.push_back(ziffern[c >> 4]);
    out.push_back(ziffern[c & 15]);
  }
  return out;
}

std::string token_hash(std::string_view token) { return hex(sha256(token)); }

std::string versiegeln(std::string_view schluesseltext, std::string_view klartext) {
  const std::string k = siegel_schluessel(schluesseltext);
  std::string nonce = zufall_bytes(crypto_secretbox_NONCEBYTES);
  std::string ct(klartext.size() + crypto_secretbox_MACBYTES, '\0');
  crypto_secretbox_easy(reinterpret_cast<unsigned char*>(ct.data()),
                        reinterpret_cast<const unsigned char*>(klartext.data()), klartext.size(),
                        reinterpret_cast<const unsigned char*>(nonce.data()),
                        reinterpret_cast<const unsigned char*>(k.data()));
  return base64(nonce + ct);
}

std::optional<std::string> oeffnen(std::string_view schluesseltext, std::string_view siegel) {
  auto roh = base64_aus(siegel);
  if (!roh || roh->size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return std::nullopt;
  const std::string k = siegel_schluessel(schluesseltext);
  const auto* nonce = reinterpret_cast<const unsigned char*>(roh->data());
  const auto* ct = nonce + crypto_secretbox_NONCEBYTES;
  const size_t ct_laenge = roh->size() - crypto_secretbox_NONCEBYTES;
  std::string klar(ct_laenge - crypto_secretbox_MACBYTES, '\0');
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(klar.data()), ct, ct_laenge, nonce,
                                 reinterpret_cast<const unsigned char*>(k.data())) != 0)
    return std::nullopt;
  return klar;
}

bool gleich(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  return a.empty() || sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace quorvel::konto::krypto
