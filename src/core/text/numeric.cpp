#include "core/text/numeric.h"

#include <unicode/uchar.h>

#include <charconv>
#include <string>

#include "core/text/chars.h"
#include "core/text/utf.h"

namespace quorvel::text {

bool is_digit(char32_t c) {
  const int32_t type = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE);
  return type == U_NT_DECIMAL || type == U_NT_DIGIT;
}

bool is_numeric(char32_t c) {
  return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

std::optional<double> float_von(std::string_view eingabe) {
  std::string s = to_utf8(strip(from_utf8(eingabe)));
  // from_chars takes no "+" and reads hexadecimal only when asked to.
  if (!s.empty() && s[0] == '+') s.erase(0, 1);
  if (s.empty() || s[0] == '+' || (s[0] == '-' && s.size() > 1 && s[1] == '+')) return std::nullopt;
  double d = 0.0;
  const auto [ende, ec] = std::from_chars(s.data(), s.data() + s.size(), d, std::chars_format::general);
  if (ec != std::errc() || ende != s.data() + s.size()) return std::nullopt;
  return d;
}

}  // namespace quorvel::text
