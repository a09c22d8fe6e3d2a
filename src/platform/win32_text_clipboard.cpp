#include "platform/win32_text_clipboard.h"

#include <cstring>

#include "platform/backend.h"
#include "platform/utf16.h"

namespace quorvel::platform {

Win32TextClipboard::Win32TextClipboard(std::shared_ptr<ClipboardApi> clipboard,
                                       std::shared_ptr<WindowApi> windows)
    : clipboard_(std::move(clipboard)), windows_(std::move(windows)) {}

Result<Hwnd> Win32TextClipboard::owner_window() {
  std::lock_guard guard(mutex_);
  if (owner_ && windows_->is_window(owner_).value) return Result<Hwnd>::success(owner_);
  auto made = windows_->create_window(u"STATIC", HWND_MESSAGE);
  if (made.ok()) owner_ = made.value;
  return made;
}

Result<bool> Win32TextClipboard::open(Hwnd owner) {
  auto clock = platform::clock();
  const Micros deadline = clock->now() + OPEN_PATIENCE;
  for (;;) {
    auto opened = clipboard_->open_clipboard(owner);
    if (opened.value || clock->now() >= deadline) return opened;
    clock->sleep_for(OPEN_STEP);
  }
}

Result<bool> Win32TextClipboard::write_text(const std::string& text) {
  const auto owner = owner_window();
  if (!owner.ok()) return Result<bool>{false, owner.last_error, owner.error_text};
  const auto opened = open(owner.value);
  if (!opened.value) return opened;
  const auto written = write_opened(text);
  clipboard_->close_clipboard();
  return written;
}

Result<bool> Win32TextClipboard::write_opened(const std::string& text) {
  const std::u16string units = to_utf16(text) + u'\0';
  const std::size_t size = units.size() * sizeof(char16_t);
  const auto block = clipboard_->global_alloc(GMEM_MOVEABLE, size);
  if (!block.ok()) return Result<bool>{false, block.last_error, block.error_text};
  const auto memory = clipboard_->global_lock(block.value);
  if (!memory.ok()) {
    clipboard_->global_free(block.value);
    return Result<bool>{false, memory.last_error, memory.error_text};
  }
  std::memcpy(memory.value, units.data(), size);
  clipboard_->global_unlock(block.value);
  const auto emptied = clipboard_->empty_clipboard();
  const auto set = emptied.value ? clipboard_->set_clipboard_data(CF_UNICODETEXT, block.value)
                                 : Result<Handle>{0, emptied.last_error, emptied.error_text};
  if (!set.value) {
    clipboard_->global_free(block.value);
    return Result<bool>{false, set.last_error, set.error_text};
  }
  return Result<bool>::success(true);
}

Result<std::string> Win32TextClipboard::read_text() {
  const auto opened = open(0);
  if (!opened.value) return Result<std::string>::failure(opened.last_error, opened.error_text);
  Result<std::string> out = Result<std::string>::success({});
  const auto data = clipboard_->get_clipboard_data(CF_UNICODETEXT);
  if (data.value) {
    const auto size = clipboard_->global_size(data.value);
    const auto memory = clipboard_->global_lock(data.value);
    if (memory.ok() && size.ok()) {
      std::u16string units(size.value / 2, u'\0');
      std::memcpy(units.data(), memory.value, units.size() * 2);
      units.resize(std::min(units.size(), units.find(u'\0')));
      out.value = to_utf8(units);
    } else {
      out = Result<std::string>::failure(memory.ok() ? size.last_error : memory.last_error,
                                         "clipboard text unreadable");
    }
    // Every successful lock is undone, also when the size could not be read.
    if (memory.ok()) clipboard_->global_unlock(data.value);
  }
  clipboard_->close_clipboard();
  return out;
}

}  // namespace quorvel::platform
