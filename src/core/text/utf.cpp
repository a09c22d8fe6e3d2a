#include "core/text/utf.h"

namespace quorvel::text {
namespace {

bool continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length of a well-formed sequence led by `lead`, and the allowed range of its
// second byte (the rest of the well-formedness table of Unicode 3.9).
struct Lead {
  int length;
  unsigned char low;
  unsigned char high;
};

Lead classify(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

void append_utf8(std::string& out, char32_t c) {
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

}  // namespace

Utf8Step utf8_step(std::string_view bytes, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(bytes[pos]);
  if (lead < 0x80) return {lead, 1, true};
  const Lead shape = classify(lead);
  if (shape.length == 0) return {REPLACEMENT, 1, false};
  char32_t value = lead & (0xFF >> (shape.length + 1));
  std::size_t taken = 1;
  for (; taken < static_cast<std::size_t>(shape.length) && pos + taken < bytes.size(); ++taken) {
    const auto next = static_cast<unsigned char>(bytes[pos + taken]);
    const bool fits = taken == 1 ? (next >= shape.low && next <= shape.high) : continuation(next);
    if (!fits) break;
    value = (value << 6) | (next & 0x3F);
  }
  if (taken != static_cast<std::size_t>(shape.length)) return {REPLACEMENT, taken, false};
  return {value, taken, true};
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const Utf8Step step = utf8_step(bytes, i);
    if (!step.valid) return false;
    i += step.length;
  }
  return true;
}

std::u32string from_utf8(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const Utf8Step step = utf8_step(bytes, i);
    out += step.value;
    i += step.length;
  }
  return out;
}

std::string to_utf8(std::u32string_view text, char32_t replacement) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    const bool encodable = c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
    append_utf8(out, encodable ? c : replacement);
  }
  return out;
}

std::u16string to_utf16(std::u32string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    if (c >= 0x10000 && c <= 0x10FFFF) {
      out += static_cast<char16_t>(0xD7C0 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c <= 0x10FFFF ? c : REPLACEMENT);
    }
  }
  return out;
}

std::u32string from_utf16(std::u16string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    out += c;
  }
  return out;
}

namespace {

bool ist_zeilengrenze(char32_t c) {
  switch (c) {
    case U'\n': case U'\r': case U'\v': case U'\f': case 0x1C: case 0x1D: case 0x1E:
    case 0x85: case 0x2028: case 0x2029:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::vector<std::string> zeilen(std::string_view bytes) {
  std::u32string text = from_utf8(bytes);
  std::vector<std::string> aus;
  std::size_t anfang = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!ist_zeilengrenze(text[i])) continue;
    aus.push_back(to_utf8(std::u32string_view(text).substr(anfang, i - anfang)));
    if (text[i] == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') ++i;
    anfang = i + 1;
  }
  if (anfang < text.size()) aus.push_back(to_utf8(std::u32string_view(text).substr(anfang)));
  return aus;
}

std::string nur_lf(std::string_view bytes) {
  std::string aus;
  aus.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r') {
      aus += '\n';
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      aus += bytes[i];
    }
  }
  return aus;
}

}  // namespace quorvel::text
