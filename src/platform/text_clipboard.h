#pragma once

#include <string>

#include "platform/result.h"

// The plain-text clipboard accessor: writes and reads Unicode text (UTF-8 at
// this boundary). One attempt per call; a busy clipboard fails with its error
// code and the caller decides whether to try again.
namespace quorvel::platform {

class TextClipboard {
 public:
  virtual ~TextClipboard() = default;
  virtual Result<bool> write_text(const std::string& text) = 0;
  // The clipboard's text; empty when it holds none.
  virtual Result<std::string> read_text() = 0;
};

}  // namespace quorvel::platform
