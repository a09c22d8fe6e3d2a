#include "files/sprecher/angebot.h"

#include <cstdlib>
#include <string>

#include "core/text/chars.h"
#include "core/text/utf.h"

namespace quorvel::sprecher::angebot {

bool stimmen_trennen_angeboten() noexcept {
  try {
    const char* wert = std::getenv(std::string(UMGEBUNG).c_str());
    const std::u32string w = text::lower(text::strip(text::from_utf8(wert ? wert : "")));
    for (const char32_t* ja : {U"1", U"true", U"ja", U"an", U"yes"})
      if (w == ja) return true;
  } catch (...) {
    // Anything unexpected keeps the entry points closed.
  }
  return false;
}

}  // namespace quorvel::sprecher::angebot
