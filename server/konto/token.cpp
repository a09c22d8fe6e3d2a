#include "konto/token.h"

#include <nlohmann/json.hpp>

#include "konto/krypto.h"
#include "konto/schluesselring.h"

namespace quorvel::konto {

std::string token_signieren(const Schluesselring& ring, const nlohmann::json& payload) {
  const std::string bytes = payload.dump();
  return krypto::base64(bytes) + "." + krypto::base64(ring.signieren(bytes));
}

std::optional<nlohmann::json> token_payload(const Schluesselring& ring, std::string_view token) {
  const auto punkt = token.find('.');
  if (punkt == std::string_view::npos || token.find('.', punkt + 1) != std::string_view::npos) return std::nullopt;
  auto bytes = krypto::base64_aus(token.substr(0, punkt));
  auto sig = krypto::base64_aus(token.substr(punkt + 1));
  if (!bytes || !sig || !ring.pruefen(*sig, *bytes)) return std::nullopt;
  auto j = nlohmann::json::parse(*bytes, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  return j;
}

}  // namespace quorvel::konto
