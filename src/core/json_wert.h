#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>

// How stored settings values read as truth values and as text, the same way
// everywhere a rule tests or compares them.
namespace quorvel::json_wert {

// False for null, false, 0, 0.0, the empty text and empty lists and objects.
bool wahr(const nlohmann::ordered_json& wert);

// The text form of a value: a text unchanged, whole numbers in decimal digits,
// true and false as "True" and "False", null as "None", anything else as its
// one-line JSON text.
std::string als_text(const nlohmann::ordered_json& wert);

// The text form of a true value, the empty text for a false one.
std::string text_oder_leer(const nlohmann::ordered_json& wert);

// A whole number the way the old program converted one: whole numbers as
// they are, a fraction cut toward zero, a text of a signed decimal number
// (blanks around allowed) parsed, true and false as 1 and 0; none for
// anything else.
std::optional<long long> als_ganzzahl(const nlohmann::ordered_json& wert);

// A time stamp or other real number as synced records carry it: a finite
// number as it is, a text of one (blanks around allowed), true and false as 1
// and 0, null and the empty text as 0; none for anything else, "nan", "inf"
// and numbers beyond a double's range included, so "17", 17 and 17.0 read
// alike.
std::optional<double> als_zahl(const nlohmann::ordered_json& wert);

}  // namespace quorvel::json_wert
