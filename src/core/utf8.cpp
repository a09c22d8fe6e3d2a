#include "core/utf8.h"

namespace quorvel::utf8 {
namespace {

// Length of the well-formed sequence at `i`, or the length of its maximal
// invalid subpart negated.
int sequence_at(std::string_view s, std::size_t i, char32_t& out) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) {
    out = c;
    return 1;
  }
  int need;
  char32_t cp;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1, cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2, cp = c & 0x0F;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3, cp = c & 0x07;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return -1;
  }
  for (int k = 1; k <= need; ++k) {
    if (i + k >= s.size()) return -k;
    unsigned char n = b(i + k);
    if (n < lo || n > hi) return -k;
    lo = 0x80, hi = 0xBF;
    cp = (cp << 6) | (n & 0x3F);
  }
  out = cp;
  return need + 1;
}

void append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Calls `good(cp, bytes)` for each well-formed sequence and `bad()` for each
// invalid subpart.
template <class Good, class Bad>
void walk(std::string_view s, Good good, Bad bad) {
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp = 0;
    int n = sequence_at(s, i, cp);
    if (n > 0) {
      good(cp, s.substr(i, static_cast<std::size_t>(n)));
      i += static_cast<std::size_t>(n);
    } else {
      bad();
      i += static_cast<std::size_t>(-n);
    }
  }
}

}  // namespace

std::u32string decode(std::string_view bytes, char32_t replacement) {
  std::u32string out;
  out.reserve(bytes.size());
  walk(bytes, [&](char32_t cp, std::string_view) { out += cp; }, [&] { out += replacement; });
  return out;
}

std::string encode(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) append(out, c);
  return out;
}

std::string repair(std::string_view bytes, std::string_view replacement) {
  std::string out;
  out.reserve(bytes.size());
  walk(bytes, [&](char32_t, std::string_view seq) { out += seq; }, [&] { out += replacement; });
  return out;
}

std::size_t length(std::string_view bytes) {
  std::size_t n = 0;
  walk(bytes, [&](char32_t, std::string_view) { ++n; }, [&] { ++n; });
  return n;
}


std::string_view prefix(std::string_view bytes, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t zeichen = 0; zeichen < n && i < bytes.size(); ++zeichen) {
    char32_t cp = 0;
    int len = sequence_at(bytes, i, cp);
    i += static_cast<std::size_t>(len > 0 ? len : -len);
  }
  return bytes.substr(0, i);
}

bool is_space(char32_t c) {
  switch (c) {
    case U'\t': case U'\n': case U'\v': case U'\f': case U'\r':
    case 0x1C: case 0x1D: case 0x1E: case 0x1F: case U' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

}  // namespace quorvel::utf8
