#pragma once

#include <optional>
#include <string_view>

// Python's str.isdigit for one character: decimal digits and the other digits
// of the Unicode data ("²", "①"), which the kernel's classes do not tell apart.
namespace quorvel::text {

bool is_digit(char32_t c);
// str.isnumeric: any Unicode numeric type (digits, fractions, numeric ideographs).
bool is_numeric(char32_t c);

// Python's float() of a text: surrounding white space allowed, a sign, the
// decimal and exponent forms, "inf" and "nan"; read in the C locale whatever
// the process set. None for anything else (hexadecimal forms included).
std::optional<double> float_von(std::string_view text);

}  // namespace quorvel::text
