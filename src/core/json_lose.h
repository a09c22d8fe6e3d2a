#pragma once

#include <optional>

#include <nlohmann/json.hpp>

// Loose readings of values a user may have edited by hand: numbers, yes/no
// values and text spelling a number are accepted; nothing here raises.
namespace quorvel::json_lose {

using Json = nlohmann::ordered_json;

// A number, true as 1 and false as 0, or numeric text (C locale); else none.
std::optional<double> als_zahl(const Json& wert);
// A whole number: numbers cut toward zero, true 1, null/false/empty 0, text
// spelling a whole decimal number; else none.
std::optional<long long> als_ganz(const Json& wert);
// Truth as a script would see it: null, false, 0, "", [] and {} are false.
bool wahr(const Json& wert);

}  // namespace quorvel::json_lose
