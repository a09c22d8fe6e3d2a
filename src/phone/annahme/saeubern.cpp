#include "phone/annahme/saeubern.h"

#include "core/text/chars.h"
#include "core/text/utf.h"

namespace quorvel::handy::annahme {

std::optional<std::u32string> utf8_streng(std::string_view bytes) {
  std::u32string aus;
  for (std::size_t pos = 0; pos < bytes.size();) {
    const auto schritt = text::utf8_step(bytes, pos);
    if (!schritt.valid) return std::nullopt;
    aus.push_back(schritt.value);
    pos += schritt.length;
  }
  return aus;
}

std::u32string nur_druckbar(std::u32string_view t) {
  std::u32string aus;
  for (char32_t c : t) {
    if (c == U' ') {
      aus.push_back(c);
      continue;
    }
    const std::string_view k = text::general_category(c);
    if (k == "Cc" || k == "Cf" || k == "Cs" || k == "Co" || k == "Cn" || k == "Zs" || k == "Zl" || k == "Zp") continue;
    aus.push_back(c);
  }
  return aus;
}

std::u32string getrimmt(std::u32string_view t, std::size_t hoechstens) {
  return std::u32string(text::strip(t).substr(0, hoechstens));
}

}  // namespace quorvel::handy::annahme
