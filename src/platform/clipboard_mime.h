#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/result.h"

// The toolkit clipboard's whole content, every format by its MIME type with
// its bytes, so a clipboard without Windows format numbers can still be
// saved and handed back exactly.
namespace quorvel::platform {

class ClipboardMime {
 public:
  using Entry = std::pair<std::string, std::vector<std::uint8_t>>;
  virtual ~ClipboardMime() = default;
  // In the clipboard's own order; empty for an empty clipboard.
  virtual Result<std::vector<Entry>> read_all() = 0;
  // Replaces the whole content; an empty list empties the clipboard.
  virtual Result<bool> write_all(const std::vector<Entry>& entries) = 0;
};

}  // namespace quorvel::platform
