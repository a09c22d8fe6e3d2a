#pragma once

// Signed tokens: the standard Base64 of a UTF-8 JSON payload, a full stop,
// and the standard Base64 of the raw Ed25519 signature over those bytes.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::konto {

class Schluesselring;

std::string token_signieren(const Schluesselring& ring, const nlohmann::json& payload);

// The payload of a token that any key of the ring signed; nothing for two
// parts that do not decode, a foreign signature or a payload that is not a
// JSON object. Expiry and purpose are the caller's to judge.
std::optional<nlohmann::json> token_payload(const Schluesselring& ring, std::string_view token);

}  // namespace quorvel::konto
