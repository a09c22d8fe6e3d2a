#include "platform/sim/input.h"

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/utf16.h"

namespace quorvel::platform::sim {
namespace {

bool is_down(const KEYBDINPUT& ki) { return (ki.dwFlags & KEYEVENTF_KEYUP) == 0; }

std::uint32_t key_message(const KEYBDINPUT& ki, bool alt_held) {
  const bool sys = alt_held || ki.wVk == VK_MENU || ki.wVk == VK_LMENU || ki.wVk == VK_RMENU;
  if (is_down(ki)) return sys ? WM_SYSKEYDOWN : WM_KEYDOWN;
  return sys ? WM_SYSKEYUP : WM_KEYUP;
}

std::uint32_t mouse_message(const MOUSEINPUT& mi) {
  constexpr std::pair<std::uint32_t, std::uint32_t> map[] = {
      {0x0002, WM_LBUTTONDOWN}, {0x0004, WM_LBUTTONUP},   {0x0008, WM_RBUTTONDOWN},
      {0x0010, WM_RBUTTONUP},   {0x0020, WM_MBUTTONDOWN}, {0x0040, WM_MBUTTONUP},
      {0x0080, WM_XBUTTONDOWN}, {0x0100, WM_XBUTTONUP},   {0x0800, WM_MOUSEWHEEL}};
  for (auto [flag, msg] : map) {
    if (mi.dwFlags & flag) return msg;
  }
  return WM_MOUSEMOVE;
}


bool is_modifier(std::uint16_t vk) {
  switch (vk) {
    case VK_SHIFT: case VK_LSHIFT: case VK_RSHIFT:
    case VK_CONTROL: case VK_LCONTROL: case VK_RCONTROL:
    case VK_MENU: case VK_LMENU: case VK_RMENU:
    case VK_LWIN: case VK_RWIN:
      return true;
    default:
      return false;
  }
}

bool opens_a_menu(std::uint16_t vk) {
  return vk == VK_LMENU || vk == VK_RMENU || vk == VK_LWIN || vk == VK_RWIN;
}

std::int16_t state_of(const std::array<bool, 256>& k, int vk) {
  bool down = vk >= 0 && vk < 256 && k[vk];
  if (vk == VK_SHIFT) down = down || k[VK_LSHIFT] || k[VK_RSHIFT];
  if (vk == VK_CONTROL) down = down || k[VK_LCONTROL] || k[VK_RCONTROL];
  if (vk == VK_MENU) down = down || k[VK_LMENU] || k[VK_RMENU];
  return down ? static_cast<std::int16_t>(0x8000) : 0;
}

// The shift state of the keys `k` marks pressed.
std::uint8_t shift_state(const std::array<bool, 256>& k) {
  std::uint8_t state = 0;
  if (k[VK_SHIFT] || k[VK_LSHIFT] || k[VK_RSHIFT]) state |= SHIFT_BIT;
  if (k[VK_CONTROL] || k[VK_LCONTROL] || k[VK_RCONTROL]) state |= CTRL_BIT;
  if (k[VK_MENU] || k[VK_LMENU]) state |= ALT_BIT;
  if (k[VK_RMENU]) state |= ALTGR;  // AltGr arrives as right Alt
  return state;
}

// MapVirtualKeyW type 0 for the keys whose scan code no layout moves; 0
// for every other key.
std::uint32_t scan_code(std::uint32_t vk) {
  constexpr std::pair<std::uint32_t, std::uint32_t> fest[] = {
      {VK_BACK, 0x0E},   {VK_TAB, 0x0F},     {VK_RETURN, 0x1C},   {VK_SHIFT, 0x2A},    {VK_CONTROL, 0x1D},
      {VK_MENU, 0x38},   {VK_ESCAPE, 0x01},  {VK_SPACE, 0x39},    {VK_LWIN, 0x5B},     {VK_RWIN, 0x5C},
      {VK_LSHIFT, 0x2A}, {VK_RSHIFT, 0x36},  {VK_LCONTROL, 0x1D}, {VK_RCONTROL, 0x1D}, {VK_LMENU, 0x38},
      {VK_RMENU, 0x38}};
  for (auto [key, scan] : fest) {
    if (key == vk) return scan;
  }
  // F1 to F24 (0x70 to 0x87).
  constexpr std::uint32_t funktion[] = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x57, 0x58,
                                        0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x76};
  if (vk >= 0x70 && vk <= 0x87) return funktion[vk - 0x70];
  return 0;
}

}  // namespace

Result<std::uint32_t> SimInput::send_input(std::uint32_t count, const INPUT* inputs,
                                           std::int32_t record_size) {
  if (record_size != static_cast<std::int32_t>(sizeof(INPUT)) || (count && !inputs)) {
    return Result<std::uint32_t>{0, ERROR_INVALID_PARAMETER, "bad input records"};
  }
  std::vector<std::function<void()>> due;
  {
    std::lock_guard guard(state_->mutex);
    due = state_->take_staged(StagedAction::At::before_send_input);
  }
  for (auto& action : due) action();
  std::uint32_t accepted = count;
  std::uint32_t error = ERROR_SUCCESS;
  {
    std::lock_guard guard(state_->mutex);
    if (state_->locked) {
      state_->note("drop", fmt::format("{} events: secure desktop", count));
      return Result<std::uint32_t>{0, ERROR_ACCESS_DENIED, "secure desktop"};
    }
    if (state_->accept_limit && *state_->accept_limit < count) {
      accepted = *state_->accept_limit;
      error = state_->accept_error;
      state_->note("drop", fmt::format("{} of {} events refused", count - accepted, count));
    }
  }
  for (std::uint32_t i = 0; i < accepted; ++i) dispatch(inputs[i], true);
  return Result<std::uint32_t>{accepted, error, error ? "only part of the input was taken" : ""};
}

void SimInput::physical(const INPUT& event) { dispatch(event, false); }

void SimInput::physical_unheard(const INPUT& event) { dispatch(event, false, false); }

void SimInput::dispatch(const INPUT& event, bool injected, bool hooks) {
  if (hooks && event.type == INPUT_KEYBOARD) {
    if (!keyboard_hooks_pass(event, injected)) return;
  } else if (hooks && event.type == INPUT_MOUSE) {
    if (!mouse_hooks_pass(event, injected)) return;
  }
  std::lock_guard guard(state_->mutex);
  if (event.type == INPUT_KEYBOARD) track_key(event.u.ki, injected);
  deliver(event);
}

void SimInput::track_key(const KEYBDINPUT& ki, bool injected) {
  const bool down = is_down(ki);
  if (ki.dwFlags & KEYEVENTF_UNICODE) {
    if (down) state_->lone.fill(false);
    return;
  }
  const std::uint16_t vk = sided_key(ki.wVk) & 0xFF;
  if (!injected) {
    state_->physical_down[vk] = down;
    if (down) state_->repeat_key = vk;
    if (!down && state_->repeat_key == vk) state_->repeat_key = 0;
  }
  bool& logical = state_->key_down[vk];
  if (down && !logical) {
    state_->lone.fill(false);
    state_->lone[vk] = opens_a_menu(vk);
  }
  if (!down && logical && state_->lone[vk]) lone_tap(vk);
  if (!down) state_->lone[vk] = false;
  logical = down;
  if (injected && !down && state_->physical_down[vk] && state_->repeat_key == vk &&
      state_->repeat_interval) {
    std::weak_ptr<SimInput> self = weak_from_this();
    state_->clock->schedule_after(*state_->repeat_interval, [self, vk] {
      auto input = self.lock();
      if (!input) return;
      {
        std::lock_guard guard(input->state_->mutex);
        if (!input->state_->physical_down[vk] || input->state_->repeat_key != vk) return;
      }
      INPUT repeat{};
      repeat.type = INPUT_KEYBOARD;
      repeat.u.ki.wVk = vk;
      input->dispatch(repeat, false);
    });
  }
}

void SimInput::lone_tap(std::uint16_t vk) {
  if (vk == VK_LWIN || vk == VK_RWIN) {
    state_->start_menu = !state_->start_menu;
    state_->note("start_menu", state_->start_menu ? "opened" : "closed");
    return;
  }
  if (state_->menu_window && state_->menu_window == state_->foreground) {
    state_->note("menu", "closed", state_->menu_window);
    state_->menu_window = 0;
  } else if (state_->live_window(state_->foreground)) {
    state_->menu_window = state_->foreground;
    state_->note("menu", "menu bar active", state_->menu_window);
  }
}

bool SimInput::menu_takes(const KEYBDINPUT& ki) {
  const bool start = state_->start_menu;
  if (!start && (!state_->menu_window || state_->menu_window != state_->foreground)) return false;
  if (!is_down(ki)) return true;
  if ((ki.dwFlags & KEYEVENTF_UNICODE) == 0 && ki.wVk == VK_ESCAPE) {
    if (start) {
      state_->start_menu = false;
      state_->note("start_menu", "closed");
    } else {
      state_->note("menu", "closed", state_->menu_window);
      state_->menu_window = 0;
    }
    return true;
  }
  state_->note("swallowed", start ? "start menu" : "menu bar", start ? 0 : state_->menu_window);
  return true;
}

bool SimInput::keyboard_hooks_pass(const INPUT& event, bool injected) {
  std::vector<std::pair<HookId, KeyboardHookProc>> hooks;
  KBDLLHOOKSTRUCT data{};
  std::uint32_t msg;
  {
    std::lock_guard guard(state_->mutex);
    hooks = state_->keyboard_hooks;
    const KEYBDINPUT& ki = event.u.ki;
    const bool unicode = ki.dwFlags & KEYEVENTF_UNICODE;
    data.vkCode = unicode ? VK_PACKET : sided_key(ki.wVk);
    data.scanCode = ki.wScan;
    data.flags = (injected ? LLKHF_INJECTED : 0) | (is_down(ki) ? 0 : LLKHF_UP) |
                 (ki.dwFlags & KEYEVENTF_EXTENDEDKEY ? LLKHF_EXTENDED : 0);
    data.time = static_cast<std::uint32_t>(state_->now().count() / 1000);
    data.dwExtraInfo = ki.dwExtraInfo;
    msg = key_message(ki, state_->key_down[VK_LMENU]);
  }
  for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) {
    if (it->second(msg, data) == HookAnswer::drop) {
      std::lock_guard guard(state_->mutex);
      state_->note("drop", fmt::format("key 0x{:02X} dropped by a hook", data.vkCode));
      return false;
    }
  }
  return true;
}

bool SimInput::mouse_hooks_pass(const INPUT& event, bool injected) {
  std::vector<std::pair<HookId, MouseHookProc>> hooks;
  MSLLHOOKSTRUCT data{};
  {
    std::lock_guard guard(state_->mutex);
    hooks = state_->mouse_hooks;
    data.pt = {event.u.mi.dx, event.u.mi.dy};
    data.mouseData = event.u.mi.mouseData;
    data.flags = injected ? LLMHF_INJECTED : 0;
    data.time = static_cast<std::uint32_t>(state_->now().count() / 1000);
    data.dwExtraInfo = event.u.mi.dwExtraInfo;
  }
  const std::uint32_t msg = mouse_message(event.u.mi);
  for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) {
    if (it->second(msg, data) == HookAnswer::drop) {
      std::lock_guard guard(state_->mutex);
      state_->note("drop", fmt::format("mouse message {} dropped by a hook", msg));
      return false;
    }
  }
  std::lock_guard guard(state_->mutex);
  state_->note("mouse", std::to_string(msg));
  return true;
}

void SimInput::deliver(const INPUT& event) {
  if (event.type != INPUT_KEYBOARD) return;
  if (menu_takes(event.u.ki)) return;
  Window* w = state_->input_target();
  if (!w) {
    state_->note("drop", "no window has the focus");
    return;
  }
  Process* p = state_->process(w->pid);
  if (p && p->integrity && *p->integrity > state_->own_integrity()) {
    // The rights barrier drops simulated input without telling anyone.
    state_->note("drop", "target runs with higher rights", w->hwnd);
    return;
  }
  if (w->pump == Pump::hung) {
    w->queued.push_back(event);
    return;
  }
  handle_key(*w, event.u.ki);
}

void SimInput::flush_queue(Window& w) {
  auto queued = std::move(w.queued);
  w.queued.clear();
  for (const auto& event : queued) handle_key(w, event.u.ki);
}

const KeyboardLayout& SimInput::layout_of(const Window* w) {
  const Process* p = w ? state_->process(w->pid) : nullptr;
  return KeyboardLayout::by_id(p ? p->layout : LAYOUT_US);
}

void SimInput::handle_key(Window& w, const KEYBDINPUT& ki) {
  const bool down = is_down(ki);
  const std::uint8_t state = shift_state(state_->key_down);
  const bool windows_key = state_->key_down[VK_LWIN] || state_->key_down[VK_RWIN];
  if (ki.dwFlags & KEYEVENTF_UNICODE) {
    state_->note("key", fmt::format("unicode 0x{:04X} {}", ki.wScan, down ? "down" : "up"), w.hwnd);
    if (!down) return;
    if (windows_key || (state & ALTGR)) {
      state_->note("shortcut", fmt::format("unicode 0x{:04X} with state {}", ki.wScan, state), w.hwnd);
    } else {
      type_char(w, static_cast<char16_t>(ki.wScan));
    }
    return;
  }
  state_->note("key", fmt::format("vk 0x{:02X} {}", ki.wVk, down ? "down" : "up"), w.hwnd);
  if (!down || is_modifier(ki.wVk) || ki.wVk == VK_UNASSIGNED_MASK) return;
  const bool ctrl_only = (state & ALTGR) == CTRL_BIT;
  if (windows_key) {
    state_->note("shortcut", fmt::format("vk 0x{:02X} with a Windows key", ki.wVk), w.hwnd);
  } else if (ki.wVk == VK_RETURN) {
    state_->note("enter", "", w.hwnd);
    if (w.takes_text && (w.style & ES_MULTILINE)) w.edit.insert(u"\r\n");
  } else if (ki.wVk == VK_BACK) {
    if (w.takes_text) w.edit.backspace();
  } else if (ki.wVk == VK_TAB && (state & ALTGR) == 0) {
    type_char(w, u'\t');
  } else if (ctrl_only && ki.wVk == 'V') {
    paste(w);
  } else if (ctrl_only || (state & ALTGR) == ALT_BIT) {
    state_->note("shortcut", fmt::format("vk 0x{:02X} with state {}", ki.wVk, state), w.hwnd);
  } else if (auto key = layout_of(&w).char_of(ki.wVk, state & (SHIFT_BIT | ALTGR))) {
    if (key->dead && !w.pending_dead) {
      w.pending_dead = key->ch;
      return;
    }
    type_char(w, key->ch);
  }
}

void SimInput::type_char(Window& w, char16_t ch) {
  std::u16string units(1, ch);
  if (w.pending_dead) {
    const auto combined = layout_of(&w).combine(w.pending_dead, ch);
    units = combined ? std::u16string(1, *combined) : std::u16string{w.pending_dead, ch};
    w.pending_dead = 0;
  }
  if (w.takes_text) w.edit.insert(units);
  state_->note("char", to_utf8(units), w.hwnd);
}

void SimInput::paste(Window& w) {
  // The target reads the clipboard itself; a clipboard held by someone else
  // gives it nothing to paste.
  if (state_->opener.open && state_->opener.pid != w.pid) {
    state_->note("paste", "failed: clipboard held open", w.hwnd);
    return;
  }
  for (const auto& slot : state_->clip) {
    if (slot.format != CF_UNICODETEXT) continue;
    HandleEntry* block = state_->handle(slot.handle, HandleKind::memory);
    if (!block) break;
    std::u16string text(block->bytes.size() / 2, u'\0');
    std::memcpy(text.data(), block->bytes.data(), text.size() * 2);
    text.resize(std::min(text.size(), text.find(u'\0')));
    if (w.takes_text) w.edit.insert(text);
    state_->note("paste", to_utf8(text), w.hwnd);
    return;
  }
  state_->note("paste", "failed: no text on the clipboard", w.hwnd);
}

std::int16_t SimInput::get_async_key_state(int vk) {
  std::lock_guard guard(state_->mutex);
  return state_of(state_->key_down, vk);
}

std::int16_t SimInput::get_physical_key_state(int vk) {
  std::lock_guard guard(state_->mutex);
  return state_of(state_->physical_down, vk);
}

std::uint32_t SimInput::map_virtual_key(std::uint32_t code, std::uint32_t map_type) {
  std::lock_guard guard(state_->mutex);
  if (map_type == 0) return scan_code(code);
  if (map_type != 2) return 0;
  return layout_of(state_->input_target()).unshifted_char(static_cast<std::uint16_t>(code));
}

std::int16_t SimInput::vk_key_scan(char16_t ch) {
  std::lock_guard guard(state_->mutex);
  return layout_of(state_->input_target()).vk_key_scan(ch);
}

std::int32_t SimInput::to_unicode(std::uint32_t vk, const std::array<std::uint8_t, 256>& key_state,
                                  std::u16string& out) {
  std::array<bool, 256> pressed{};
  for (std::size_t i = 0; i < pressed.size(); ++i) pressed[i] = key_state[i] & 0x80;
  std::lock_guard guard(state_->mutex);
  const auto key = layout_of(state_->input_target())
                       .char_of(static_cast<std::uint16_t>(vk), shift_state(pressed) & (SHIFT_BIT | ALTGR));
  out.clear();
  if (!key) return 0;
  out.push_back(key->ch);
  return key->dead ? -1 : 1;
}

HookId SimInput::set_keyboard_hook(KeyboardHookProc proc) {
  std::lock_guard guard(state_->mutex);
  const HookId id = state_->next_hook++;
  state_->keyboard_hooks.emplace_back(id, std::move(proc));
  return id;
}

HookId SimInput::set_mouse_hook(MouseHookProc proc) {
  std::lock_guard guard(state_->mutex);
  const HookId id = state_->next_hook++;
  state_->mouse_hooks.emplace_back(id, std::move(proc));
  return id;
}

bool SimInput::unhook(HookId id) {
  std::lock_guard guard(state_->mutex);
  auto drop = [id](auto& hooks) {
    return std::erase_if(hooks, [id](const auto& h) { return h.first == id; }) > 0;
  };
  return drop(state_->keyboard_hooks) || drop(state_->mouse_hooks);
}

}  // namespace quorvel::platform::sim
