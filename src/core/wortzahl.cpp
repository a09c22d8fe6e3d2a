#include "core/wortzahl.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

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

// Exactly the 29 white-space characters of the split.
bool leer(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

bool buchstabe_oder_ziffer(char32_t c) {
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_UPPERCASE_LETTER:
    case U_LOWERCASE_LETTER:
    case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER:
      return true;
    default:
      return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
  }
}

std::u32string dekodiert(std::string_view text) {
  std::u32string out;
  int32_t i = 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  while (i < length) {
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    out.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
  }
  return out;
}

std::vector<std::u32string_view> stuecke(std::u32string_view text) {
  std::vector<std::u32string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && leer(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !leer(text[i])) ++i;
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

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
    std::u32string zeichen = dekodiert(text);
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
