#pragma once

#include <memory>

#include "platform/input_api.h"
#include "platform/sim/state.h"

// Input of the simulated desktop: every event passes the low-level hooks
// (newest first, outside the desktop's lock) and then reaches the window
// that has the keyboard focus, which turns it into text the way an edit
// control does. A character typed while Ctrl, Alt or a Windows key is
// logically down is a shortcut and lands nowhere; a lone Alt tap gives the
// keyboard to the menu bar, a lone Windows tap to the Start menu.
namespace quorvel::platform::sim {

class SimInput final : public InputApi, public std::enable_shared_from_this<SimInput> {
 public:
  explicit SimInput(std::shared_ptr<State> state) : state_(std::move(state)) {}

  Result<std::uint32_t> send_input(std::uint32_t count, const INPUT* inputs,
                                   std::int32_t record_size) override;
  std::int16_t get_async_key_state(int vk) override;
  std::int16_t get_physical_key_state(int vk) override;
  std::uint32_t map_virtual_key(std::uint32_t code, std::uint32_t map_type) override;
  std::int16_t vk_key_scan(char16_t ch) override;
  std::int32_t to_unicode(std::uint32_t vk, const std::array<std::uint8_t, 256>& key_state,
                          std::u16string& out) override;
  HookId set_keyboard_hook(KeyboardHookProc proc) override;
  HookId set_mouse_hook(MouseHookProc proc) override;
  bool unhook(HookId id) override;

  // One event from the physical keyboard or mouse (not marked injected).
  void physical(const INPUT& event);
  // A physical event no low-level hook hears (a lost release): the key
  // state and the windows see it all the same.
  void physical_unheard(const INPUT& event);
  // A window's thread pumps again: queued input is handled now.
  void flush_queue(Window& w);

 private:
  void dispatch(const INPUT& event, bool injected, bool hooks = true);
  void track_key(const KEYBDINPUT& ki, bool injected);
  void lone_tap(std::uint16_t vk);
  // Keyboard input that a menu has: true when it took the event.
  bool menu_takes(const KEYBDINPUT& ki);
  bool keyboard_hooks_pass(const INPUT& event, bool injected);
  bool mouse_hooks_pass(const INPUT& event, bool injected);
  void deliver(const INPUT& event);
  void handle_key(Window& w, const KEYBDINPUT& ki);
  void type_char(Window& w, char16_t ch);
  void paste(Window& w);
  const KeyboardLayout& layout_of(const Window* w);

  std::shared_ptr<State> state_;
};

}  // namespace quorvel::platform::sim
