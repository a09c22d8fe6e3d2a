#include "platform/utf16.h"

#include "core/text/utf.h"

namespace quorvel::platform {
namespace {

void append_utf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
    return;
  }
  c -= 0x10000;
  out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
  out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
}

}  // namespace

std::u16string to_utf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const text::Utf8Step schritt = text::utf8_step(utf8, i);
    append_utf16(out, schritt.value);
    i += schritt.length;
  }
  return out;
}

std::string to_utf8(std::u16string_view utf16) {
  std::u32string zeichen;
  zeichen.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (utf16[++i] - 0xDC00);
    }
    zeichen.push_back(c);
  }
  // A surrogate left unpaired becomes U+FFFD there.
  return text::to_utf8(zeichen);
}

}  // namespace quorvel::platform
