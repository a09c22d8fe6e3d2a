#include "core/gerundet.h"

#include <fmt/format.h>

#include <charconv>

namespace quorvel::zahl {

double gerundet(double x, int stellen) {
  // Fixed-point formatting works on the exact binary value; reading it back
  // without the locale keeps a decimal comma out of it.
  const std::string text = fmt::format("{:.{}f}", x, stellen);
  double aus = x;
  std::from_chars(text.data(), text.data() + text.size(), aus);
  return aus;
}

}  // namespace quorvel::zahl
