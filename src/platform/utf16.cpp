#include "platform/utf16.h"

#include <unicode/ustring.h>

namespace quorvel::platform {

// ICU's conversions substitute per maximal ill-formed subpart, the same rule
// the rest of the program uses for broken UTF-8.
namespace {
constexpr UChar32 ERSATZ = 0xFFFD;
}

std::u16string to_utf16(std::string_view utf8) {
  if (utf8.empty()) return {};
  std::u16string out(utf8.size(), u'\0');
  int32_t laenge = 0;
  UErrorCode fehler = U_ZERO_ERROR;
  u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &laenge, utf8.data(),
                       static_cast<int32_t>(utf8.size()), ERSATZ, nullptr, &fehler);
  if (U_FAILURE(fehler)) return {};
  out.resize(static_cast<std::size_t>(laenge));
  return out;
}

std::string to_utf8(std::u16string_view utf16) {
  if (utf16.empty()) return {};
  std::string out(utf16.size() * 3, '\0');
  int32_t laenge = 0;
  UErrorCode fehler = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &laenge,
                     reinterpret_cast<const UChar*>(utf16.data()), static_cast<int32_t>(utf16.size()), ERSATZ, nullptr,
                     &fehler);
  if (U_FAILURE(fehler)) return {};
  out.resize(static_cast<std::size_t>(laenge));
  return out;
}

}  // namespace quorvel::platform
