#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

// Small readings of stored JSON values that every module of the file
// transcription makes alike.
namespace quorvel::abschrift::werte {

using Json = nlohmann::ordered_json;

// The member, or null when `j` is no object or lacks it.
const Json& feld(const Json& j, const char* name);
// Words split at any Unicode white space and joined by single blanks.
std::string einzeln(std::string_view text);

}  // namespace quorvel::abschrift::werte
