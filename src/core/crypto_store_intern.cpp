#include "core/crypto_store_intern.h"

#include <openssl/evp.h>

#include <nlohmann/json.hpp>

#include "core/json_text.h"

namespace quorvel::crypto_store::intern {
namespace {

bool im_alphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

}  // namespace

Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::string json_text_von(const nlohmann::ordered_json& wert) {
  return json_text::dump(wert, {.ensure_ascii = false});
}

nlohmann::ordered_json json_aus(const Bytes& text) {
  json_text::ParseOptions optionen;
  optionen.allow_nonfinite = true;
  return json_text::parse(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), optionen);
}

std::string base64(const Bytes& daten) {
  std::string out(4 * ((daten.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), daten.data(), static_cast<int>(daten.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::optional<Bytes> base64_aus(std::string_view text) {
  std::string zeichen;
  std::size_t fuellung = 0;
  for (char c : text) {
    if (c == '=') {
      ++fuellung;
    } else if (im_alphabet(c)) {
      if (fuellung > 0) return std::nullopt;  // data after the padding
      zeichen += c;
    }
  }
  const std::size_t rest = zeichen.size() % 4;
  if (rest == 1 || (rest > 0 && fuellung < 4 - rest)) return std::nullopt;
  if (rest > 0) zeichen.append(4 - rest, '=');
  Bytes out(zeichen.size() / 4 * 3);
  int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(zeichen.data()),
                          static_cast<int>(zeichen.size()));
  if (n < 0) return std::nullopt;
  std::size_t laenge = static_cast<std::size_t>(n) - (rest > 0 ? 4 - rest : 0);
  out.resize(laenge);
  return out;
}

}  // namespace quorvel::crypto_store::intern
