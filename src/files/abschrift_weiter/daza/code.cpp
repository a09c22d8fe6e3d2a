#include "core/text/chars.h"
#include "core/text/utf.h"
#include "files/abschrift_weiter/daza/daza.h"

#include <algorithm>

namespace quorvel::abschrift_weiter::daza {

std::string code_von(const Json& sprache) {
  if (!sprache.is_string()) return {};
  std::u32string s = text::lower(text::strip(text::from_utf8(sprache.get<std::string>())));
  std::replace(s.begin(), s.end(), U'_', U'-');
  return text::to_utf8(s.substr(0, s.find(U'-')));
}

}  // namespace quorvel::abschrift_weiter::daza
