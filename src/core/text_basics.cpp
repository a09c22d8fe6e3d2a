#include "core/text_basics.h"

#include <algorithm>
#include <array>

namespace quorvel::text_basics {
namespace {

bool is_space(char32_t c) {
  static constexpr std::array<char32_t, 9> singles{0x20,   0x85,   0xA0,   0x1680, 0x2028,
                                                    0x2029, 0x202F, 0x205F, 0x3000};
  if ((c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F) || (c >= 0x2000 && c <= 0x200A)) {
    return true;
  }
  return std::find(singles.begin(), singles.end(), c) != singles.end();
}

// Length of the UTF-8 sequence led by `lead`, 0 for a byte that leads none.
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

// The code point starting at `pos`, or nothing (0) where no valid one starts.
char32_t decode_at(std::string_view text, std::size_t pos, std::size_t& length) {
  length = sequence_length(static_cast<unsigned char>(text[pos]));
  if (length == 0 || pos + length > text.size()) return length = 0, 0;
  if (length == 1) return static_cast<unsigned char>(text[pos]);
  char32_t c = static_cast<unsigned char>(text[pos]) & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    auto byte = static_cast<unsigned char>(text[pos + i]);
    if ((byte & 0xC0) != 0x80) return length = 0, 0;
    c = (c << 6) | (byte & 0x3F);
  }
  return c;
}

// Start of the code point that ends just before `end`.
std::size_t start_before(std::string_view text, std::size_t end) {
  std::size_t pos = end - 1;
  while (pos > 0 && end - pos < 4 && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) --pos;
  return pos;
}

}  // namespace

std::string_view strip(std::string_view text) {
  std::size_t begin = 0;
  std::size_t length = 0;
  while (begin < text.size() && is_space(decode_at(text, begin, length))) begin += length;
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = start_before(text, end);
    if (!is_space(decode_at(text, start, length)) || start + length != end) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string lower_ascii(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

}  // namespace quorvel::text_basics
