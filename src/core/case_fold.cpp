#include "core/case_fold.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace quorvel::case_fold {

std::string lower(std::string_view utf8) {
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  text.toLower(icu::Locale::getRoot());
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace quorvel::case_fold
