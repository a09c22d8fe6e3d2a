#pragma once

// Python's str.isdigit for one character: decimal digits and the other digits
// of the Unicode data ("²", "①"), which the kernel's classes do not tell apart.
namespace quorvel::text {

bool is_digit(char32_t c);
// str.isnumeric: any Unicode numeric type (digits, fractions, numeric ideographs).
bool is_numeric(char32_t c);

}  // namespace quorvel::text
