#include "core/text/chars.h"

#include "core/text/utf.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <iterator>


namespace quorvel::text {
namespace {

bool has(char32_t c, UProperty property) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), property) != 0;
}

int8_t category(char32_t c) { return u_charType(static_cast<UChar32>(c)); }

using CaseMap = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

std::u32string map_case(std::u32string_view text, CaseMap map) {
  const std::u16string source = to_utf16(text);
  std::u16string target(source.size() + 16, u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = map(reinterpret_cast<UChar*>(target.data()),
                               static_cast<int32_t>(target.size()),
                               reinterpret_cast<const UChar*>(source.data()),
                               static_cast<int32_t>(source.size()), "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      target.assign(static_cast<std::size_t>(length), u'\0');
      continue;
    }
    if (U_FAILURE(status)) return std::u32string(text);
    target.resize(static_cast<std::size_t>(length));
    return from_utf16(target);
  }
  return std::u32string(text);
}

int32_t to_lower(UChar* dest, int32_t capacity, const UChar* src, int32_t length,
                 const char* locale, UErrorCode* status) {
  return u_strToLower(dest, capacity, src, length, locale, status);
}

int32_t fold_full(UChar* dest, int32_t capacity, const UChar* src, int32_t length, const char*,
                  UErrorCode* status) {
  return u_strFoldCase(dest, capacity, src, length, U_FOLD_CASE_DEFAULT, status);
}

int32_t to_upper(UChar* dest, int32_t capacity, const UChar* src, int32_t length,
                 const char* locale, UErrorCode* status) {
  return u_strToUpper(dest, capacity, src, length, locale, status);
}

bool all_of_case(std::u32string_view text, bool (*wanted)(char32_t)) {
  bool cased = false;
  for (char32_t c : text) {
    if (!is_cased(c)) continue;
    if (!wanted(c)) return false;
    cased = true;
  }
  return cased;
}

}  // namespace

bool is_space(char32_t c) {
  if (c < 0x80) return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20);
  if (c == 0x85 || c == 0xA0 || c == 0x1680 || c == 0x2028 || c == 0x2029 || c == 0x202F ||
      c == 0x205F || c == 0x3000)
    return true;
  return c >= 0x2000 && c <= 0x200A;
}

bool is_letter(char32_t c) { return U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_L_MASK; }
bool is_decimal(char32_t c) { return category(c) == U_DECIMAL_DIGIT_NUMBER; }
bool is_alnum(char32_t c) {
  return U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_N_MASK);
}
bool is_word(char32_t c) { return c == U'_' || is_alnum(c); }
bool is_cased(char32_t c) { return has(c, UCHAR_CASED); }
bool is_upper(char32_t c) { return has(c, UCHAR_UPPERCASE); }
bool is_lower(char32_t c) { return has(c, UCHAR_LOWERCASE); }

bool all_upper(std::u32string_view text) { return all_of_case(text, is_upper); }
bool all_lower(std::u32string_view text) { return all_of_case(text, is_lower); }

std::u32string lower(std::u32string_view text) { return map_case(text, to_lower); }
std::u32string upper(std::u32string_view text) { return map_case(text, to_upper); }

std::u32string_view lstrip(std::u32string_view text) {
  std::size_t start = 0;
  while (start < text.size() && is_space(text[start])) ++start;
  return text.substr(start);
}

std::u32string_view rstrip(std::u32string_view text) {
  std::size_t end = text.size();
  while (end > 0 && is_space(text[end - 1])) --end;
  return text.substr(0, end);
}

std::u32string_view strip(std::u32string_view text) { return lstrip(rstrip(text)); }

std::vector<std::u32string_view> split_space(std::u32string_view text) {
  std::vector<std::u32string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_space(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !is_space(text[i])) ++i;
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

std::u32string collapse_space(std::u32string_view text) {
  std::u32string out;
  for (const std::u32string_view wort : split_space(text)) {
    if (!out.empty()) out += U' ';
    out += wort;
  }
  return out;
}

std::u32string_view strip_chars(std::u32string_view text, std::u32string_view set) {
  const auto inside = [&](char32_t c) { return set.find(c) != std::u32string_view::npos; };
  std::size_t start = 0;
  std::size_t end = text.size();
  while (start < end && inside(text[start])) ++start;
  while (end > start && inside(text[end - 1])) --end;
  return text.substr(start, end - start);
}

bool is_blank(std::u32string_view text) { return strip(text).empty(); }

std::string_view general_category(char32_t c) {
  // In the order of ICU's UCharCategory values.
  static constexpr std::string_view NAMES[] = {
      "Cn", "Lu", "Ll", "Lt", "Lm", "Lo", "Mn", "Me", "Mc", "Nd", "Nl", "No", "Zs", "Zl", "Zp",
      "Cc", "Cf", "Co", "Cs", "Pd", "Ps", "Pe", "Pc", "Po", "Sm", "Sc", "Sk", "So", "Pi", "Pf"};
  const auto index = static_cast<std::size_t>(category(c));
  return index < std::size(NAMES) ? NAMES[index] : "Cn";
}

bool is_mark(char32_t c) { return U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK; }

std::u32string fold(std::u32string_view text) { return map_case(text, fold_full); }

std::string char_name(char32_t c) {
  char buffer[128];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length =
      u_charName(static_cast<UChar32>(c), U_UNICODE_CHAR_NAME, buffer, sizeof buffer, &status);
  if (U_FAILURE(status) || length <= 0) return {};
  return std::string(buffer, static_cast<std::size_t>(length));
}

}  // namespace quorvel::text
