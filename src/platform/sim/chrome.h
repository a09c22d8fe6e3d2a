#pragma once

#include <vector>
#include <memory>
#include <optional>

#include "platform/chrome_api.h"
#include "platform/sim/clipboard.h"
#include "platform/sim/gui.h"
#include "platform/sim/state.h"
#include "platform/sim/windows.h"

// The chrome calls of the simulated desktop. Messages to windows of our own
// process go through the native dispatcher (platform/native_dispatch.h)
// synchronously, outside the state's lock, so a filter that reacts by
// moving the window re-enters here as it would on Windows; posted ones wait
// until the test delivers them.
namespace quorvel::platform::sim {

struct Answer {
  bool handled = false;  // a native filter answered
  std::intptr_t result = 0;
};

class SimChrome final : public ChromeApi {
 public:
  SimChrome(std::shared_ptr<State> state, std::shared_ptr<SimWindows> windows,
            std::shared_ptr<SimGui> gui, std::shared_ptr<SimClipboard> atoms)
      : state_(std::move(state)), windows_(std::move(windows)), gui_(std::move(gui)),
        atoms_(std::move(atoms)) {}

  Result<std::intptr_t> get_window_long_ptr(Hwnd hwnd, std::int32_t index) override;
  Result<std::intptr_t> set_window_long_ptr(Hwnd hwnd, std::int32_t index,
                                            std::intptr_t value) override;
  Result<bool> is_window(Hwnd hwnd) override { return windows_->is_window(hwnd); }
  Result<bool> is_window_visible(Hwnd hwnd) override { return windows_->is_window_visible(hwnd); }
  Result<bool> is_zoomed(Hwnd hwnd) override;
  Result<bool> is_iconic(Hwnd hwnd) override { return windows_->is_iconic(hwnd); }
  Result<bool> show_window(Hwnd hwnd, std::int32_t cmd) override;
  Result<bool> set_window_pos(Hwnd hwnd, Hwnd after, std::int32_t x, std::int32_t y,
                              std::int32_t cx, std::int32_t cy, std::uint32_t flags) override;
  Result<bool> get_window_placement(Hwnd hwnd, WINDOWPLACEMENT& placement) override;
  Result<bool> set_window_placement(Hwnd hwnd, const WINDOWPLACEMENT& placement) override;
  Result<RECT> get_window_rect(Hwnd hwnd) override { return gui_->get_window_rect(hwnd); }
  Result<Handle> monitor_from_window(Hwnd hwnd, std::uint32_t flags) override {
    return gui_->monitor_from_window(hwnd, flags);
  }
  Result<MonitorInfo> get_monitor_info(Handle monitor) override {
    return gui_->get_monitor_info(monitor);
  }
  Result<bool> enum_display_monitors(const std::function<bool(Handle, const RECT&)>& each) override;
  Result<Handle> get_system_menu(Hwnd hwnd, bool revert) override;
  Result<std::int32_t> enable_menu_item(Handle menu, std::uint32_t item, std::uint32_t flags) override;
  Result<bool> set_menu_default_item(Handle menu, std::uint32_t item, bool by_position) override;
  Result<std::int32_t> track_popup_menu(Handle menu, std::uint32_t flags, std::int32_t x,
                                        std::int32_t y, Hwnd owner) override;
  Result<bool> post_message(Hwnd hwnd, std::uint32_t msg, std::uintptr_t wparam,
                            std::intptr_t lparam) override;
  Result<std::uint32_t> register_window_message(const std::u16string& name) override;
  Result<bool> track_mouse_event(const TRACKMOUSEEVENT& request) override;
  Result<std::intptr_t> sh_app_bar_message(std::uint32_t msg, APPBARDATA& data) override;
  Result<std::int32_t> dwm_set_window_attribute(Hwnd hwnd, std::uint32_t attribute,
                                                std::int32_t value) override;
  Result<std::int32_t> dwm_extend_frame_into_client_area(Hwnd hwnd, const MARGINS& margins) override;
  Result<bool> set_foreground_window(Hwnd hwnd) override;
  Result<Hwnd> get_foreground_window() override { return windows_->get_foreground_window(); }
  Result<Tid> get_window_thread_id(Hwnd hwnd) override;
  Result<bool> attach_thread_input(Tid own, Tid other, bool attach) override;
  Result<bool> bring_window_to_top(Hwnd hwnd) override { return windows_->bring_window_to_top(hwnd); }
  Result<bool> allow_set_foreground_window(std::uint32_t pid) override;
  Result<bool> flash_window_ex(const FLASHWINFO& info) override;
  Tid get_current_thread_id() override { return caller_thread_id(); }
  Result<std::intptr_t> send_message_timeout(Hwnd hwnd, std::uint32_t msg, std::uintptr_t wparam,
                                             std::uintptr_t lparam, std::uint32_t flags,
                                             std::uint32_t timeout_ms,
                                             std::uintptr_t* result) override {
    return windows_->send_message_timeout(hwnd, msg, wparam, lparam, flags, timeout_ms, result);
  }

  // The test's side.
  // A window of our own process under a handle the toolkit gave it, at a
  // rectangle, with a style word.
  void adopt_window(Hwnd hwnd, RECT rect, std::uint32_t style);
  // The system sends a message to a window, as it does for the user's
  // pointer and keys or a display change.
  Answer send_message(Hwnd hwnd, std::uint32_t msg, std::uintptr_t wparam, std::intptr_t lparam);
  // Delivers every posted message, also those posted meanwhile; how many.
  int deliver_posted();
  std::size_t posted() const;
  // The messages posted to `hwnd` and not yet delivered, in order.
  std::vector<MSG> posted_to(Hwnd hwnd) const;
  // The command the next window menu returns (0: dismissed), and what the
  // user does while it is open.
  void script_menu(std::int32_t choice, std::function<void()> during = {});
  std::vector<ShownMenu> menus_shown() const;
  std::optional<std::uint32_t> menu_default(Hwnd owner) const;
  // An auto-hiding shell bar at an edge of a monitor.
  Hwnd add_auto_hide_bar(RECT monitor, std::uint32_t edge);
  void set_auto_hide(bool on);
  void fail_posts(bool fails);
  void fail_register(bool fails);
  void fail_monitor_enum(bool fails);
  void refuse_attach(bool refuses);
  void dwm_knows_corners(bool knows);
  std::optional<std::int32_t> corner_of(Hwnd hwnd) const;
  std::optional<MARGINS> margins_of(Hwnd hwnd) const;
  // Input attachments standing now.
  std::set<std::pair<Tid, Tid>> attached() const;
  std::uint32_t style_of(Hwnd hwnd) const;

 private:
  // The default handling of a message no filter answered.
  std::intptr_t default_answer(Hwnd hwnd, std::uint32_t msg, std::uintptr_t wparam);
  bool own_window(Hwnd hwnd);
  void knob(bool ChromeState::*knob, bool on);
  // Positions a window with the messages Windows sends about it.
  void move_window(Hwnd hwnd, Hwnd after, RECT to, std::uint32_t flags, std::uintptr_t size_kind);
  void maximise(Hwnd hwnd);
  std::shared_ptr<State> state_;
  std::shared_ptr<SimWindows> windows_;
  std::shared_ptr<SimGui> gui_;
  std::shared_ptr<SimClipboard> atoms_;
};

}  // namespace quorvel::platform::sim
