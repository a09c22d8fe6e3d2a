#pragma once

#include <chrono>
#include <memory>
#include <mutex>

#include "platform/clipboard_api.h"
#include "platform/text_clipboard.h"
#include "platform/window_api.h"

// The plain-text accessor on a Windows-shaped clipboard: CF_UNICODETEXT
// written through a message-only owner window (a clipboard emptied without
// an owner accepts nothing) and read without one. Opening rides out a
// clipboard that someone holds for a moment (a clipboard manager copying
// the last change) for up to OPEN_PATIENCE on the platform's clock.
namespace quorvel::platform {

class Win32TextClipboard final : public TextClipboard {
 public:
  static constexpr std::chrono::milliseconds OPEN_PATIENCE{500};
  static constexpr std::chrono::milliseconds OPEN_STEP{10};

  Win32TextClipboard(std::shared_ptr<ClipboardApi> clipboard, std::shared_ptr<WindowApi> windows);

  Result<bool> write_text(const std::string& text) override;
  Result<std::string> read_text() override;

 private:
  Result<Hwnd> owner_window();
  Result<bool> open(Hwnd owner);
  Result<bool> write_opened(const std::string& text);

  std::shared_ptr<ClipboardApi> clipboard_;
  std::shared_ptr<WindowApi> windows_;
  std::mutex mutex_;
  Hwnd owner_ = 0;
};

}  // namespace quorvel::platform
