#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/result.h"
#include "platform/win32_types.h"

// Keyboard and mouse input: SendInput, the async key state, layout questions
// and the low-level hooks every event passes before it reaches a window.
namespace quorvel::platform {

// An unassigned key. Pressed between an Alt or Windows key's press and its
// release it keeps the release from being a lone tap (which activates the
// menu bar or opens the Start menu); windows ignore it.
inline constexpr std::uint16_t VK_UNASSIGNED_MASK = 0xE8;

// Windows takes a generic Shift, Ctrl or Alt key for its left key: the key
// state and the low-level hooks report the left one.
constexpr std::uint16_t sided_key(std::uint16_t vk) {
  switch (vk) {
    case VK_SHIFT: return VK_LSHIFT;
    case VK_CONTROL: return VK_LCONTROL;
    case VK_MENU: return VK_LMENU;
    default: return vk;
  }
}

// What a low-level hook decides for one event: let it go on, or remove it
// from the system (no later hook and no window sees it).
enum class HookAnswer { pass, drop };

using KeyboardHookProc = std::function<HookAnswer(std::uint32_t msg, const KBDLLHOOKSTRUCT&)>;
using MouseHookProc = std::function<HookAnswer(std::uint32_t msg, const MSLLHOOKSTRUCT&)>;
using HookId = std::uint64_t;

// RegisterHotKey's modifier bits.
inline constexpr std::uint8_t MOD_ALT = 0x1;
inline constexpr std::uint8_t MOD_CONTROL = 0x2;
inline constexpr std::uint8_t MOD_SHIFT = 0x4;
inline constexpr std::uint8_t MOD_WIN = 0x8;

// A shortcut as a desktop's own grabs name one: modifiers with one key or
// one mouse button.
struct Combination {
  std::uint8_t modifiers = 0;  // MOD_* bits
  std::uint16_t vk = 0;        // the key; 0 with a button
  std::uint8_t button = 0;     // 1 left, 2 right, 3 middle, 4 back, 5 forward; 0 with a key
  bool swallow = false;        // the button's clicks reach no program
  bool operator==(const Combination&) const = default;
};

class InputApi {
 public:
  virtual ~InputApi() = default;

  // SendInput: how many events entered the input stream; fewer than `count`
  // comes with the error code.
  virtual Result<std::uint32_t> send_input(std::uint32_t count, const INPUT* inputs,
                                           std::int32_t record_size) = 0;
  // GetAsyncKeyState: bit 0x8000 while the key is down.
  virtual std::int16_t get_async_key_state(int vk) = 0;
  // The key as the user's hands hold it, bit 0x8000 while it is physically
  // down: injected events change what GetAsyncKeyState reports, not this (a
  // Windows build counts the low-level hook's events not marked injected).
  virtual std::int16_t get_physical_key_state(int vk) = 0;
  // MapVirtualKeyW of the foreground thread's layout (map type 0: the scan
  // code, 0 for none; map type 2: the unshifted character, a dead key with
  // bit 0x80000000).
  virtual std::uint32_t map_virtual_key(std::uint32_t code, std::uint32_t map_type) = 0;
  // VkKeyScanW of the foreground thread's layout: low byte the key, high
  // byte the shift state (1 Shift, 2 Ctrl, 4 Alt); -1 when no key types it.
  virtual std::int16_t vk_key_scan(char16_t ch) = 0;
  // ToUnicodeEx of the foreground thread's layout with flag 4, so the
  // keyboard's own dead-key state stays as it is: what the key gives with
  // the keys marked pressed (0x80) in `key_state` goes to `out`; the answer
  // is the number of units, -1 for a dead key (its own character in `out`),
  // 0 when the key gives nothing.
  virtual std::int32_t to_unicode(std::uint32_t vk, const std::array<std::uint8_t, 256>& key_state,
                                  std::u16string& out) = 0;

  // SetWindowsHookEx with WH_KEYBOARD_LL / WH_MOUSE_LL, UnhookWindowsHookEx.
  // The newest hook sees an event first.
  virtual HookId set_keyboard_hook(KeyboardHookProc proc) = 0;
  virtual HookId set_mouse_hook(MouseHookProc proc) = 0;
  virtual bool unhook(HookId id) = 0;

  // Where a hook's drop cannot hold an event back (X11), the desktop holds
  // the clicks of the combinations marked `swallow` back itself, until the
  // next call (an empty list lets go of all). The answer says for each
  // combination whether another program holds it already, so the shortcut
  // is taken. Here the hooks' drop does the holding, and no program can
  // take a combination from a low-level hook.
  virtual std::vector<bool> hold_combinations(const std::vector<Combination>& combinations) {
    return std::vector<bool>(combinations.size(), false);
  }
  // Whether another program holds the combination (it is taken).
  virtual bool combination_taken(const Combination&) { return false; }
};

}  // namespace quorvel::platform
