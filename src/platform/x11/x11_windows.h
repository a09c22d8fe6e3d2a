#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <optional>
#include <string>

#include "platform/window_api.h"
#include "platform/window_list.h"
#include "platform/x11/accessible_focus.h"
#include "platform/x11/connection.h"

// The window facts of an X desktop in Windows terms. A window handle is the
// X window; the foreground window is the window manager's active window
// (_NET_ACTIVE_WINDOW), else the client window that holds the input focus;
// its process is _NET_WM_PID, else the owner of its client connection (the
// X resource extension). A window's "thread" is the window itself, so
// GetGUIThreadInfo can answer for it: its focused control is a handle of
// its own that names the window and the kind of field the accessibility bus
// reports (a text field has the class "Edit", a password field also the
// password style; a bus that does not answer in time makes an "Edit" whose
// masking question times out, which the guard reports as unclear).
namespace quorvel::platform::x11 {

// How long the focused field's kind may take. Windows answers
// GetGUIThreadInfo from its own books, never waiting on the target; here
// the target itself answers on the accessibility bus, and a live program
// on a loaded machine answers late. Cut short, a late answer would read as
// "unclear" and let the text into a password field, so the wait is as long
// as a search may take. The password guard's short limit belongs to the
// masking question alone (send_message_timeout). A program that answers
// nothing costs a delivery this wait, and then fails its key confirmation.
inline constexpr std::chrono::milliseconds FOCUS_LOOKUP_LIMIT = FOCUS_LONGEST_SEARCH;

class X11Windows final : public WindowApi, public WindowListApi {
 public:
  // Null when no X server answers at `display` (empty: $DISPLAY).
  static std::shared_ptr<X11Windows> open(const std::string& display);

  Result<ThreadProcess> get_window_thread_process_id(Hwnd hwnd) override;
  Pid get_current_process_id() override;
  Tid get_current_thread_id() override;
  Result<Handle> open_process(std::uint32_t access, bool inherit, Pid pid) override;
  Result<std::u16string> query_full_process_image_name(Handle process, std::uint32_t flags,
                                                       std::uint32_t capacity) override;
  Result<bool> close_handle(Handle handle) override;
  Result<Handle> open_process_token(Handle process, std::uint32_t access) override;
  Result<bool> get_token_information(Handle token, std::uint32_t info_class, void* buffer,
                                     std::uint32_t length, std::uint32_t* needed) override;
  Result<std::u16string> get_class_name(Hwnd hwnd, std::uint32_t capacity) override;
  Result<std::int32_t> get_window_long(Hwnd hwnd, std::int32_t index) override;
  Result<bool> is_window(Hwnd hwnd) override;
  Result<bool> is_window_visible(Hwnd hwnd) override;
  Result<bool> is_iconic(Hwnd hwnd) override;
  Result<bool> bring_window_to_top(Hwnd hwnd) override;
  Result<bool> set_foreground_window(Hwnd hwnd) override;
  Result<Hwnd> get_foreground_window() override;
  Result<bool> get_gui_thread_info(Tid thread, GUITHREADINFO& info) override;
  std::size_t characters_per_focus_look() override { return 1; }
  Result<std::intptr_t> send_message_timeout(Hwnd hwnd, std::uint32_t msg, std::uintptr_t wparam,
                                             std::uintptr_t lparam, std::uint32_t flags, std::uint32_t timeout_ms,
                                             std::uintptr_t* result) override;
  Result<Hwnd> create_window(const std::u16string& class_name, Hwnd parent) override;
  Result<Handle> open_input_desktop(std::uint32_t flags, bool inherit, std::uint32_t access) override;
  Result<bool> close_desktop(Handle desktop) override;
  // The window manager's client list (_NET_CLIENT_LIST), else the client
  // windows below the root in stacking order, bottom first.
  Result<std::vector<Hwnd>> enum_windows() override;
  // Restoring maps and raises the window (an iconified client comes back).
  Result<bool> show_top_level(Hwnd hwnd, std::int32_t cmd) override;

  // The window's title (_NET_WM_NAME, else WM_NAME); empty without one.
  std::string title(Hwnd hwnd);

  // Milliseconds since the last keyboard or mouse input as the server's
  // screensaver extension counts them; none without the extension.
  std::optional<std::uint32_t> idle_ms();
  // Whether the focused window asks for the whole screen
  // (_NET_WM_STATE_FULLSCREEN); none when no window has the focus.
  std::optional<bool> focused_full_screen();

 private:
  explicit X11Windows(std::shared_ptr<Connection> connection);

  // All with the connection's lock held.
  struct Facts;
  std::optional<Facts> facts(unsigned long window);
  Pid pid_of(unsigned long window);
  unsigned long client_of(unsigned long window);
  unsigned long active_window();
  // _NET_WM_PING: true once the window's program answered, or at once
  // when it does not take part; false after `limit`.
  bool ping(unsigned long window, std::chrono::milliseconds limit);

  std::shared_ptr<Connection> connection_;
  AccessibleFocus focus_;
  std::mutex handles_mutex_;
  std::set<Handle> handles_;
  std::map<unsigned long, std::u16string> own_classes_;  // windows made by create_window
  bool root_selected_ = false;
  unsigned long ping_serial_ = 0;
};

}  // namespace quorvel::platform::x11
