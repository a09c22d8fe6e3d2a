#include "platform/utf16.h"

#include "core/text/utf.h"

namespace quorvel::platform {

std::u16string to_utf16(std::string_view utf8) { return text::to_utf16(text::from_utf8(utf8)); }

std::string to_utf8(std::u16string_view utf16) { return text::to_utf8(text::from_utf16(utf16)); }

}  // namespace quorvel::platform
