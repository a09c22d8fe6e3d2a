#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "core/crypto_store.h"

// Byte forms shared by the two file forms of crypto_store.
namespace quorvel::crypto_store::intern {

Bytes bytes(std::string_view text);

// One line: ", " and ": ", non-ASCII raw, NaN and Infinity as bare words.
std::string json_text_von(const nlohmann::ordered_json& wert);

// Strict UTF-8 JSON text (a byte-order mark makes it unreadable), NaN and
// Infinity accepted. Raises json_text::ParseError.
nlohmann::ordered_json json_aus(const Bytes& text);

// Standard base64 with padding, no line breaks.
std::string base64(const Bytes& daten);
// Characters outside the alphabet are ignored; none when the rest does not decode.
std::optional<Bytes> base64_aus(std::string_view text);

}  // namespace quorvel::crypto_store::intern
