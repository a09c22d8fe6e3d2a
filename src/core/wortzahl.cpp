#include "core/wortzahl.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "core/text/chars.h"
#include "core/text/utf.h"

namespace quorvel::wortzahl {
namespace {

// The class of characters that each count as one word.
constexpr std::pair<char32_t, char32_t> CJK[] = {
    {0x3041, 0x3096}, {0x309D, 0x309F}, {0x30A1, 0x30FA}, {0x30FC, 0x30FF},
    {0x31F0, 0x31FF}, {0xFF66, 0xFF9D}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},
    {0xF900, 0xFAFF}, {0x20000, 0x2FA1F},
};

bool im_klasse(char32_t c) {
  return std::any_of(std::begin(CJK), std::end(CJK),
                     [c](const auto& r) { return c >= r.first && c <= r.second; });
}

// A letter, or any character with a numeric value (Python's str.isalnum).
bool buchstabe_oder_ziffer(char32_t c) {
  return text::is_letter(c) || u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

std::vector<std::u32string_view> stuecke(std::u32string_view text) { return text::split_space(text); }

// One piece with class characters: those characters, plus every rest piece
// between them that holds a letter or digit; at least 1.
std::size_t stueck_mit_klasse(std::u32string_view stueck) {
  std::size_t klasse = 0;
  std::size_t reste = 0;
  bool rest_zaehlt = false;
  for (char32_t c : stueck) {
    if (im_klasse(c)) {
      ++klasse;
      reste += rest_zaehlt;
      rest_zaehlt = false;
    } else {
      rest_zaehlt = rest_zaehlt || buchstabe_oder_ziffer(c);
    }
  }
  reste += rest_zaehlt;
  return std::max<std::size_t>(1, klasse + reste);
}

}  // namespace

std::size_t zaehle(std::string_view text) noexcept {
  try {
    if (text.empty()) return 0;
    std::u32string zeichen = text::from_utf8(text);
    auto teile = stuecke(zeichen);
    if (std::none_of(zeichen.begin(), zeichen.end(), im_klasse)) return teile.size();
    std::size_t summe = 0;
    for (auto stueck : teile) summe += stueck_mit_klasse(stueck);
    return summe;
  } catch (...) {
    return 0;
  }
}

std::size_t zaehle(const nlohmann::json& wert) noexcept {
  if (!wert.is_string()) return 0;
  return zaehle(std::string_view(wert.get_ref<const std::string&>()));
}

}  // namespace quorvel::wortzahl
