#pragma once

#include <string>
#include <vector>

#include "platform/result.h"

// What a plain-text clipboard without Windows format numbers can still say
// about its content: the formats it holds by their own names (MIME types for
// the toolkit clipboard). Whoever must not overwrite a picture asks this
// where no Windows format list exists.
namespace quorvel::platform {

class TextClipboardFormats {
 public:
  virtual ~TextClipboardFormats() = default;
  // Empty for an empty clipboard.
  virtual Result<std::vector<std::string>> formats() = 0;
};

// True for the names under which plain text lies ("text/plain", with or
// without a charset).
bool is_plain_text_format(const std::string& name);

}  // namespace quorvel::platform
