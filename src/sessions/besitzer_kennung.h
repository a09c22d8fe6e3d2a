#pragma once

#include <string>
#include <string_view>

// The owner hash that binds a session's files to the account that recorded
// it: one function for the raw track store and the session library, so both
// compute the same value for the same key.
namespace quorvel::sitzung {

// 16 ASCII characters that set this use of the owner key apart from others.
inline constexpr std::string_view BESITZER_PRAEFIX = "quorvel-sitzung/";

// Lower-case hex SHA-256 of BESITZER_PRAEFIX + `schluessel`, as given
// (callers pass the trimmed key).
std::string besitzer_kennung(std::string_view schluessel);

}  // namespace quorvel::sitzung
