#include "files/abschrift/werte.h"

#include "core/text/chars.h"
#include "core/text/utf.h"

namespace quorvel::abschrift::werte {

const Json& feld(const Json& j, const char* name) {
  static const Json nichts;
  if (!j.is_object()) return nichts;
  const auto it = j.find(name);
  return it == j.end() ? nichts : *it;
}

std::string einzeln(std::string_view text) {
  std::u32string aus;
  bool luecke = false;
  for (char32_t c : text::from_utf8(text)) {
    if (text::is_space(c)) {
      luecke = !aus.empty();
      continue;
    }
    if (luecke) aus += U' ';
    luecke = false;
    aus += c;
  }
  return text::to_utf8(aus);
}

}  // namespace quorvel::abschrift::werte
