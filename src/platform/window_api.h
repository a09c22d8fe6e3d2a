#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/result.h"
#include "platform/win32_types.h"

// Windows, processes, process tokens and the input desktop, shaped like the
// Windows calls the program makes. A failing call answers its Windows value
// for failure (0, false, an empty text) together with the error code.
namespace quorvel::platform {

struct ThreadProcess {
  Tid thread = 0;  // 0: no such window
  Pid process = 0;
};

class WindowApi {
 public:
  virtual ~WindowApi() = default;

  // GetWindowThreadProcessId.
  virtual Result<ThreadProcess> get_window_thread_process_id(Hwnd hwnd) = 0;
  virtual Pid get_current_process_id() = 0;
  virtual Tid get_current_thread_id() = 0;

  // OpenProcess, QueryFullProcessImageNameW (at most capacity - 1 units;
  // a longer path fails with ERROR_INSUFFICIENT_BUFFER), CloseHandle.
  virtual Result<Handle> open_process(std::uint32_t access, bool inherit, Pid pid) = 0;
  virtual Result<std::u16string> query_full_process_image_name(Handle process, std::uint32_t flags,
                                                               std::uint32_t capacity) = 0;
  virtual Result<bool> close_handle(Handle handle) = 0;

  // OpenProcessToken and GetTokenInformation: with a buffer too small (or
  // none) the call fails with ERROR_INSUFFICIENT_BUFFER and `needed` holds
  // the size. The integrity class fills a TOKEN_MANDATORY_LABEL (security.h).
  virtual Result<Handle> open_process_token(Handle process, std::uint32_t access) = 0;
  virtual Result<bool> get_token_information(Handle token, std::uint32_t info_class, void* buffer,
                                             std::uint32_t length, std::uint32_t* needed) = 0;

  // GetClassNameW (truncated to capacity - 1 units, like Windows).
  virtual Result<std::u16string> get_class_name(Hwnd hwnd, std::uint32_t capacity) = 0;
  virtual Result<std::int32_t> get_window_long(Hwnd hwnd, std::int32_t index) = 0;
  virtual Result<bool> is_window(Hwnd hwnd) = 0;
  virtual Result<bool> is_window_visible(Hwnd hwnd) = 0;
  virtual Result<bool> is_iconic(Hwnd hwnd) = 0;

  // BringWindowToTop, SetForegroundWindow (the foreground rule applies),
  // GetForegroundWindow (0 on the secure desktop), GetGUIThreadInfo.
  virtual Result<bool> bring_window_to_top(Hwnd hwnd) = 0;
  virtual Result<bool> set_foreground_window(Hwnd hwnd) = 0;
  virtual Result<Hwnd> get_foreground_window() = 0;
  virtual Result<bool> get_gui_thread_info(Tid thread, GUITHREADINFO& info) = 0;
  // How many characters a sender may put out between two looks at the
  // focused control (0: as many as it likes). A desktop that sees a focus
  // move inside a window only when asked (X11) wants every character looked
  // at, since a whole piece would follow the move into the new field.
  virtual std::size_t characters_per_focus_look() { return 0; }

  // SendMessageTimeoutW: nonzero on success, the message's answer in *result.
  // The edit messages read the field the way Windows does: WM_GETTEXT takes the
  // capacity in wparam and a char16_t buffer in lparam; EM_GETSEL two
  // uint32_t pointers.
  virtual Result<std::intptr_t> send_message_timeout(Hwnd hwnd, std::uint32_t msg,
                                                     std::uintptr_t wparam, std::uintptr_t lparam,
                                                     std::uint32_t flags, std::uint32_t timeout_ms,
                                                     std::uintptr_t* result) = 0;

  // CreateWindowExW reduced to what the program makes: a window of a system
  // class under a parent (HWND_MESSAGE for a message-only window). Such a
  // window belongs to the calling thread.
  virtual Result<Hwnd> create_window(const std::u16string& class_name, Hwnd parent) = 0;

  // OpenInputDesktop / CloseDesktop: 0 on the secure desktop.
  virtual Result<Handle> open_input_desktop(std::uint32_t flags, bool inherit,
                                            std::uint32_t access) = 0;
  virtual Result<bool> close_desktop(Handle desktop) = 0;
};

}  // namespace quorvel::platform
