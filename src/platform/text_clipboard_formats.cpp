#include "platform/text_clipboard_formats.h"

namespace quorvel::platform {

bool is_plain_text_format(const std::string& name) {
  static const std::string plain = "text/plain";
  if (name.compare(0, plain.size(), plain) != 0) return false;
  const std::string rest = name.substr(plain.size());
  return rest.empty() || rest.rfind(";charset=", 0) == 0;
}

}  // namespace quorvel::platform
