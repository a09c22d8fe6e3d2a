#include "platform/x11/x11_input.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>

#include "platform/hooks.h"


namespace quorvel::platform::x11 {
namespace {

// SendInput's mouse flags.
constexpr std::uint32_t MOUSEEVENTF_MOVE = 0x0001;
constexpr std::uint32_t MOUSEEVENTF_ABSOLUTE = 0x8000;
constexpr std::uint32_t MOUSEEVENTF_WHEEL = 0x0800;
constexpr std::pair<std::uint32_t, std::pair<unsigned int, bool>> MOUSE_BUTTONS[] = {
    {0x0002, {1, true}}, {0x0004, {1, false}}, {0x0008, {3, true}},
    {0x0010, {3, false}}, {0x0020, {2, true}}, {0x0040, {2, false}}};
constexpr std::uint32_t MOUSEEVENTF_XDOWN = 0x0080;
constexpr std::uint32_t MOUSEEVENTF_XUP = 0x0100;

constexpr int VK_LBUTTON = 1, VK_RBUTTON = 2, VK_MBUTTON = 4;

bool is_lead(char16_t u) { return u >= 0xD800 && u < 0xDC00; }
bool is_trail(char16_t u) { return u >= 0xDC00 && u < 0xE000; }

std::u16string units_of(char32_t ch) {
  if (ch <= 0xFFFF) return std::u16string(1, static_cast<char16_t>(ch));
  const char32_t d = ch - 0x10000;
  return {static_cast<char16_t>(0xD800 + (d >> 10)), static_cast<char16_t>(0xDC00 + (d & 0x3FF))};
}

std::uint32_t fail_code(bool alive) { return alive ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE; }

}  // namespace

struct X11Input::Batch {
  Keys down{};
  unsigned int group = 0;
  unsigned int locked = 0;
  unsigned long failed_serial = 0;  // the first request the server refused
};

std::shared_ptr<X11Input> X11Input::open(const std::string& display) {
  auto connection = Connection::open(display);
  if (!connection) return nullptr;
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(connection->display(), &event, &error, &major, &minor)) return nullptr;
  std::shared_ptr<X11Input> input(new X11Input(connection));
  input->listener_ = RawListener::start(display, [raw = input.get()](KeyCode8 code) { raw->physical_release(code); });
  input->settler_ = std::jthread([raw = input.get()](std::stop_token stop) { raw->settle(stop); });
  return input;
}

X11Input::X11Input(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {
  auto lock = connection_->lock();
  Display* d = connection_->display();
  XkbQueryExtension(d, nullptr, &xkb_event_, nullptr, nullptr, nullptr);
  XkbSelectEvents(d, XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbMapNotifyMask,
                  XkbNewKeyboardNotifyMask | XkbMapNotifyMask);
  keymap_ = std::make_unique<Keymap>(*connection_);
}

X11Input::~X11Input() {
  settler_.request_stop();
  settle_cv_.notify_all();
  if (settler_.joinable()) settler_.join();
  listener_.reset();
  clear_spare_keys();
}

// ---- sending ----

Result<std::uint32_t> X11Input::send_input(std::uint32_t count, const INPUT* inputs, std::int32_t record_size) {
  if (record_size != static_cast<std::int32_t>(sizeof(INPUT)) || (count && !inputs)) {
    return Result<std::uint32_t>::failure(ERROR_INVALID_PARAMETER, "SendInput: bad record size");
  }
  auto lock = connection_->lock();
  if (!connection_->alive()) {
    forget_broken_connection();
    return Result<std::uint32_t>::failure(ERROR_INVALID_HANDLE, "X display gone");
  }
  take_x_error();
  refresh_keymap_if_changed();
  Display* d = connection_->display();
  Batch batch;
  batch.down = keys_down();
  XkbStateRec state{};
  XkbGetState(d, XkbUseCoreKbd, &state);
  batch.group = state.group;
  batch.locked = state.locked_mods;
  // The records go out without a wait between them; the one wait at the
  // end finds out how many the server took whole: those before the
  // request that failed, or, on a connection that broke, those the server
  // is known to have handled.
  std::vector<unsigned long> ends;  // the first request after each record
  ends.reserve(count);
  for (std::uint32_t i = 0; i < count && !batch.failed_serial; ++i) {
    const INPUT& in = inputs[i];
    current_extra_ = in.type == INPUT_KEYBOARD ? in.u.ki.dwExtraInfo : 0;
    const bool sent = in.type == INPUT_KEYBOARD ? send_key(batch, in.u.ki)
                      : in.type == INPUT_MOUSE  ? send_mouse(in.u.mi)
                                                : false;
    if (!sent) break;
    ends.push_back(NextRequest(d));
  }
  current_extra_ = 0;
  if (!batch.failed_serial) settled(batch);
  last_send_ = std::chrono::steady_clock::now();
  const bool alive = connection_->alive();
  std::uint32_t taken = 0;
  if (!alive) {
    const unsigned long handled = LastKnownRequestProcessed(d);
    while (taken < ends.size() && ends[taken] - 1 <= handled) ++taken;
  } else if (batch.failed_serial) {
    while (taken < ends.size() && ends[taken] <= batch.failed_serial) ++taken;
  } else {
    taken = static_cast<std::uint32_t>(ends.size());
  }
  if (taken == count) return Result<std::uint32_t>::success(taken);
  if (!alive) forget_broken_connection();
  return Result<std::uint32_t>{taken, fail_code(alive),
                               alive ? "SendInput: event not sendable here" : "X display gone"};
}

bool X11Input::settled(Batch& batch) {
  const int error = connection_->sync_errors();
  if (error > 0 && !batch.failed_serial) batch.failed_serial = last_x_error_serial();
  return error == 0;
}

bool X11Input::refresh_keymap_if_changed() {
  Display* d = connection_->display();
  bool changed = false;
  while (XPending(d)) {
    XEvent event;
    XNextEvent(d, &event);
    if (event.type == xkb_event_) changed = true;
  }
  if (!changed) return false;
  keymap_ = std::make_unique<Keymap>(*connection_);
  named_.clear();
  // A new layout (setxkbmap, a keyboard plugged in) replaces every key: a
  // borrowed code no longer carrying its character is not ours to clear.
  std::erase_if(spares_, [&](const auto& spare) {
    return keymap_->keysym_of(spare.first, 0) != keysym_of_char(spare.second);
  });
  return true;
}

X11Input::Keys X11Input::keys_down() {
  char bits[32] = {};
  XQueryKeymap(connection_->display(), bits);
  Keys keys{};
  for (int code = 0; code < 256; ++code) keys[code] = (bits[code / 8] >> (code % 8)) & 1;
  return keys;
}

void X11Input::fake_key(KeyCode8 code, bool down) {
  if (listener_) listener_->expect_own(code, down, current_extra_);
  XTestFakeKeyEvent(connection_->display(), code, down ? True : False, CurrentTime);
}

bool X11Input::send_key(Batch& batch, const KEYBDINPUT& key) {
  const bool down = !(key.dwFlags & KEYEVENTF_KEYUP);
  if (key.dwFlags & KEYEVENTF_UNICODE) {
    const auto unit = static_cast<char16_t>(key.wScan);
    // The character goes out whole at its press; its release has nothing
    // left to do.
    if (!down) return true;
    if (is_lead(unit)) {
      pending_lead_ = unit;
      return true;
    }
    char32_t ch = unit;
    if (is_trail(unit)) {
      if (!pending_lead_) return true;  // a lone trail unit types nothing, as on Windows
      ch = 0x10000 + ((static_cast<char32_t>(pending_lead_) - 0xD800) << 10) + (unit - 0xDC00);
    }
    pending_lead_ = 0;
    return type_char(batch, ch);
  }
  if (key.wVk == VK_UNASSIGNED_MASK) return true;  // no X program opens a menu on a lone Alt
  const KeyCode8 code = key.dwFlags & KEYEVENTF_SCANCODE ? static_cast<KeyCode8>(key.wScan + 8)
                                                        : keymap_->code_of_vk(key.wVk);
  // X has no key codes below 8: the server would refuse the event after
  // the ones behind it went out.
  if (code < 8) return false;
  if (down && !(key.dwFlags & KEYEVENTF_SCANCODE) && !name_function_key(batch, key.wVk, code)) return false;
  fake_key(code, down);
  std::lock_guard guard(state_mutex_);
  if (down) {
    // Pressing a key of the user's we let go of hands it back to the user.
    if (!owed_.erase(code)) own_down_.insert(code);
  } else if (!own_down_.erase(code) && batch.down[code]) {
    owed_.insert(code);
  }
  batch.down[code] = down;
  return true;
}

bool X11Input::type_char(Batch& batch, char32_t ch) {
  if (auto place = keymap_->place_of(ch, batch.group, batch.locked)) return tap_with_level(batch, *place);
  const auto spare = borrow_spare(batch, ch);
  if (!spare) return false;
  return tap_with_level(batch, KeyPlace{*spare, 0});
}

bool X11Input::tap_with_level(Batch& batch, const KeyPlace& place) {
  // Shift and the level-3 key as the character's level wants them, whoever
  // holds them: the ones in the way go up and come back afterwards.
  std::vector<std::pair<KeyCode8, bool>> undo;
  auto want = [&](unsigned int mask, KeyCode8 press_code, bool wanted) {
    if (!mask) return wanted ? false : true;
    bool held = false;
    for (int code = 8; code < 256; ++code) {
      if (!batch.down[code] || !(keymap_->modmap(static_cast<KeyCode8>(code)) & mask)) continue;
      held = true;
      if (!wanted) {
        fake_key(static_cast<KeyCode8>(code), false);
        undo.emplace_back(static_cast<KeyCode8>(code), true);
      }
    }
    if (wanted && !held) {
      if (!press_code) return false;
      fake_key(press_code, true);
      undo.emplace_back(press_code, false);
    }
    return true;
  };
  bool ok = want(ShiftMask, keymap_->shift_code(), place.mods & ShiftMask);
  ok = ok && want(keymap_->level3_mask(), keymap_->level3_code(), place.mods & keymap_->level3_mask());
  if (ok) {
    fake_key(place.code, true);
    fake_key(place.code, false);
  }
  for (auto it = undo.rbegin(); it != undo.rend(); ++it) fake_key(it->first, it->second);
  return ok;
}

bool X11Input::name_function_key(Batch& batch, std::uint16_t vk, KeyCode8 code) {
  constexpr std::uint16_t VK_F13 = 0x7C, VK_F24 = 0x87;
  if (vk < VK_F13 || vk > VK_F24 || named_.contains(code)) return true;
  if (keymap_->keysym_of(code, 0) != NoSymbol) return true;
  // The key's own position keeps the name afterwards: it is what the key is.
  KeySym keysym = XK_F13 + (vk - VK_F13);
  XChangeKeyboardMapping(connection_->display(), code, 1, &keysym, 1);
  if (!settled(batch)) return false;
  named_.insert(code);
  return true;
}

std::optional<KeyCode8> X11Input::borrow_spare(Batch& batch, char32_t ch) {
  Display* d = connection_->display();
  auto it = std::find_if(spares_.begin(), spares_.end(), [&](const auto& s) { return s.second == ch; });
  if (it != spares_.end()) return it->first;
  // A free code, else the one borrowed longest ago.
  std::optional<KeyCode8> code;
  for (KeyCode8 candidate : keymap_->spare_codes()) {
    const bool used = std::any_of(spares_.begin(), spares_.end(), [&](const auto& s) { return s.first == candidate; });
    if (!used) {
      code = candidate;
      break;
    }
  }
  if (!code && !spares_.empty()) {
    code = spares_.front().first;
    spares_.erase(spares_.begin());
  }
  if (!code) return std::nullopt;
  KeySym keysym = keysym_of_char(ch);
  XChangeKeyboardMapping(d, *code, 1, &keysym, 1);
  if (!settled(batch)) return std::nullopt;
  spares_.emplace_back(*code, ch);
  {
    std::lock_guard guard(settle_mutex_);
    settle_pending_ = true;
  }
  settle_cv_.notify_all();
  return code;
}

void X11Input::clear_spares_locked() {
  if (spares_.empty()) return;
  // A borrowed code left mapped would type its character for the user's
  // key from then on: after a broken connection a fresh one clears it.
  std::shared_ptr<Connection> fresh;
  Connection* on = connection_.get();
  if (!connection_->alive()) {
    fresh = Connection::open(connection_->name());
    if (!fresh) {
      spares_.clear();  // the server itself is gone, and its layout with it
      return;
    }
    on = fresh.get();
  }
  std::unique_lock<std::mutex> fresh_lock;
  if (fresh) fresh_lock = fresh->lock();
  KeySym none = NoSymbol;
  for (const auto& [code, ch] : spares_) XChangeKeyboardMapping(on->display(), code, 1, &none, 1);
  spares_.clear();
  on->sync_errors();
}

void X11Input::clear_spare_keys() {
  auto lock = connection_->lock();
  clear_spares_locked();
}

void X11Input::settle(std::stop_token stop) {
  while (!stop.stop_requested()) {
    {
      std::unique_lock lock(settle_mutex_);
      if (!settle_cv_.wait(lock, stop, [&] { return settle_pending_; })) return;
      settle_pending_ = false;
    }
    // Waits out the pause, also while more characters keep coming.
    for (;;) {
      {
        std::unique_lock lock(settle_mutex_);
        settle_cv_.wait_for(lock, stop, SPARE_KEY_SETTLE, [] { return false; });
      }
      if (stop.stop_requested()) return;
      auto x = connection_->lock();
      if (spares_.empty()) break;
      if (std::chrono::steady_clock::now() - last_send_ >= SPARE_KEY_SETTLE) {
        clear_spares_locked();
        break;
      }
    }
  }
}

bool X11Input::send_mouse(const MOUSEINPUT& mouse) {
  Display* d = connection_->display();
  if (mouse.dwFlags & MOUSEEVENTF_MOVE) {
    if (mouse.dwFlags & MOUSEEVENTF_ABSOLUTE) {
      // Absolute places run from 0 to 65535 across the screen.
      const int w = DisplayWidth(d, DefaultScreen(d)), h = DisplayHeight(d, DefaultScreen(d));
      XTestFakeMotionEvent(d, -1, mouse.dx * w / 65536, mouse.dy * h / 65536, CurrentTime);
    } else {
      XTestFakeRelativeMotionEvent(d, mouse.dx, mouse.dy, CurrentTime);
    }
  }
  auto button = [&](unsigned int b, bool down) {
    XTestFakeButtonEvent(d, b, down ? True : False, CurrentTime);
    std::lock_guard guard(state_mutex_);
    down ? (void)own_buttons_.insert(b) : (void)own_buttons_.erase(b);
  };
  for (const auto& [flag, what] : MOUSE_BUTTONS) {
    if (mouse.dwFlags & flag) button(what.first, what.second);
  }
  const unsigned int xbutton = (mouse.mouseData & 0xFFFF) == 2 ? 9 : 8;
  if (mouse.dwFlags & MOUSEEVENTF_XDOWN) button(xbutton, true);
  if (mouse.dwFlags & MOUSEEVENTF_XUP) button(xbutton, false);
  if (mouse.dwFlags & MOUSEEVENTF_WHEEL) {
    const int notches = static_cast<std::int32_t>(mouse.mouseData) / 120;
    for (int i = 0; i < std::abs(notches); ++i) {
      button(notches > 0 ? 4 : 5, true);
      button(notches > 0 ? 4 : 5, false);
    }
  }
  return true;
}

void X11Input::release_everything_elsewhere() {
  std::set<KeyCode8> keys;
  std::set<unsigned int> buttons;
  {
    std::lock_guard guard(state_mutex_);
    keys.swap(own_down_);
    buttons.swap(own_buttons_);
  }
  auto fresh = Connection::open(connection_->name());
  if (!fresh) return;  // the server itself is gone, and every key with it
  auto lock = fresh->lock();
  for (KeyCode8 code : keys) XTestFakeKeyEvent(fresh->display(), code, False, CurrentTime);
  for (unsigned int b : buttons) XTestFakeButtonEvent(fresh->display(), b, False, CurrentTime);
  fresh->sync_errors();
}

void X11Input::forget_broken_connection() {
  release_everything_elsewhere();
  clear_spares_locked();
}

void X11Input::physical_release(KeyCode8 code) {
  std::lock_guard guard(state_mutex_);
  owed_.erase(code);
}

// ---- key state and layout ----
//
// Asked inside a hook's callback, every answer comes from what the listener
// has seen (the state before the event), with no question to the server
// and no wait for a delivery that holds our connection; asked anywhere
// else, from the server now.

namespace {

template <class Down>
bool vk_held(int vk, const Keymap& map, Down down) {
  auto held = [&](int key) {
    const KeyCode8 code = map.code_of_vk(static_cast<std::uint16_t>(key));
    return code != 0 && down(code);
  };
  switch (vk) {
    case VK_SHIFT: return held(VK_LSHIFT) || held(VK_RSHIFT);
    case VK_CONTROL: return held(VK_LCONTROL) || held(VK_RCONTROL);
    case VK_MENU: return held(VK_LMENU) || held(VK_RMENU);
    default: return held(vk);
  }
}

std::uint32_t map_virtual_key_on(const Keymap& map, std::uint32_t code, std::uint32_t map_type) {
  switch (map_type) {
    case 0: {  // virtual key to scan code
      const KeyCode8 key = map.code_of_vk(static_cast<std::uint16_t>(code));
      return key ? key - 8u : 0u;
    }
    case 1:
    case 3: {  // scan code to virtual key
      const std::uint16_t vk = map.vk_of_code(static_cast<KeyCode8>(code + 8));
      return vk == 0xFF ? 0u : vk;
    }
    case 2: {  // virtual key to its unshifted character
      const KeyCode8 key = map.code_of_vk(static_cast<std::uint16_t>(code));
      if (!key) return 0;
      const unsigned long keysym = map.keysym_of(key, 0);
      if (const char32_t dead = dead_key_char(keysym)) return 0x80000000u | dead;
      char32_t ch = char_of_keysym(keysym);
      if (ch >= U'a' && ch <= U'z') ch -= 32;  // Windows answers letters in capitals
      return ch <= 0xFFFF ? ch : 0;
    }
    default: return 0;
  }
}

std::int16_t vk_key_scan_on(const Keymap& map, char16_t ch, unsigned int group) {
  const auto place = map.place_of(ch, group, 0);
  // Level-3 characters answer "no key": Ctrl+Alt does not select level 3
  // on X, so they go out as characters.
  if (!place || (place->mods & map.level3_mask())) return -1;
  const std::uint16_t vk = map.vk_of_code(place->code);
  if (vk == 0xFF) return -1;
  return static_cast<std::int16_t>(vk | ((place->mods & ShiftMask) ? 0x100 : 0));
}

std::int32_t to_unicode_on(const Keymap& map, std::uint32_t vk, const std::array<std::uint8_t, 256>& key_state,
                           unsigned int group, unsigned int locked, std::u16string& out) {
  const KeyCode8 code = map.code_of_vk(static_cast<std::uint16_t>(vk & 0xFF));
  if (!code) return 0;
  auto pressed = [&](int key) { return (key_state[key] & 0x80) != 0; };
  unsigned int mods = locked | (group << 13);
  if (pressed(VK_SHIFT) || pressed(VK_LSHIFT) || pressed(VK_RSHIFT)) mods |= ShiftMask;
  const bool ctrl = pressed(VK_CONTROL) || pressed(VK_LCONTROL) || pressed(VK_RCONTROL);
  const bool alt = pressed(VK_MENU) || pressed(VK_LMENU) || pressed(VK_RMENU);
  if (pressed(VK_RMENU) || (ctrl && alt)) mods |= map.level3_mask();
  const unsigned long keysym = map.keysym_of(code, mods);
  if (const char32_t dead = dead_key_char(keysym)) {
    out = units_of(dead);
    return -1;
  }
  const char32_t ch = char_of_keysym(keysym);
  if (!ch) return 0;
  out = units_of(ch);
  return static_cast<std::int32_t>(out.size());
}

}  // namespace

std::shared_ptr<const Keymap> X11Input::seen_keymap() const {
  if (!listener_ || !inside_hook_callback()) return nullptr;
  return listener_->keymap();
}

std::int16_t X11Input::get_async_key_state(int vk) {
  constexpr std::int16_t DOWN = static_cast<std::int16_t>(0x8000);
  const bool button = vk == VK_LBUTTON || vk == VK_RBUTTON || vk == VK_MBUTTON;
  const unsigned int x_button = vk == VK_LBUTTON ? 1 : vk == VK_RBUTTON ? 3 : 2;
  if (const auto map = seen_keymap()) {
    if (button) return listener_->button_down(x_button) ? DOWN : 0;
    // AltGr's left Ctrl is held while AltGr is, as the hook reported it.
    if ((vk == VK_CONTROL || vk == VK_LCONTROL) && listener_->level3_ctrl_down()) return DOWN;
    return vk_held(vk, *map, [&](KeyCode8 code) { return listener_->key_down(code); }) ? DOWN : 0;
  }
  auto lock = connection_->lock();
  if (!connection_->alive()) return 0;
  if (button) {
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    Display* d = connection_->display();
    if (!XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask)) return 0;
    const unsigned int bit = Button1Mask << (x_button - 1);
    return (mask & bit) ? DOWN : 0;
  }
  const Keys down = keys_down();
  return vk_held(vk, *keymap_, [&](KeyCode8 code) { return down[code]; }) ? DOWN : 0;
}

std::int16_t X11Input::get_physical_key_state(int vk) {
  if (vk == VK_SHIFT) return get_physical_key_state(VK_LSHIFT) | get_physical_key_state(VK_RSHIFT);
  if (vk == VK_CONTROL) return get_physical_key_state(VK_LCONTROL) | get_physical_key_state(VK_RCONTROL);
  if (vk == VK_MENU) return get_physical_key_state(VK_LMENU) | get_physical_key_state(VK_RMENU);
  const bool down = get_async_key_state(vk) & 0x8000;
  KeyCode8 code = 0;
  if (const auto map = seen_keymap()) {
    code = map->code_of_vk(static_cast<std::uint16_t>(vk));
  } else {
    auto lock = connection_->lock();
    code = keymap_->code_of_vk(static_cast<std::uint16_t>(vk));
  }
  std::lock_guard guard(state_mutex_);
  const bool physical = (down && !own_down_.count(code)) || owed_.count(code);
  return physical ? static_cast<std::int16_t>(0x8000) : 0;
}

std::uint32_t X11Input::map_virtual_key(std::uint32_t code, std::uint32_t map_type) {
  if (const auto map = seen_keymap()) return map_virtual_key_on(*map, code, map_type);
  auto lock = connection_->lock();
  return map_virtual_key_on(*keymap_, code, map_type);
}

std::int16_t X11Input::vk_key_scan(char16_t ch) {
  if (const auto map = seen_keymap()) return vk_key_scan_on(*map, ch, listener_->group());
  auto lock = connection_->lock();
  if (!connection_->alive()) return -1;
  XkbStateRec state{};
  XkbGetState(connection_->display(), XkbUseCoreKbd, &state);
  return vk_key_scan_on(*keymap_, ch, state.group);
}

std::int32_t X11Input::to_unicode(std::uint32_t vk, const std::array<std::uint8_t, 256>& key_state,
                                  std::u16string& out) {
  out.clear();
  if (const auto map = seen_keymap()) {
    return to_unicode_on(*map, vk, key_state, listener_->group(), listener_->locked_mods(), out);
  }
  auto lock = connection_->lock();
  if (!connection_->alive()) return 0;
  XkbStateRec state{};
  XkbGetState(connection_->display(), XkbUseCoreKbd, &state);
  return to_unicode_on(*keymap_, vk, key_state, state.group, state.locked_mods, out);
}

// ---- hooks ----

HookId X11Input::set_keyboard_hook(KeyboardHookProc proc) {
  return listener_ ? listener_->add_keyboard(std::move(proc)) : 0;
}

HookId X11Input::set_mouse_hook(MouseHookProc proc) { return listener_ ? listener_->add_mouse(std::move(proc)) : 0; }

bool X11Input::unhook(HookId id) { return listener_ && listener_->remove(id); }

std::vector<bool> X11Input::hold_combinations(const std::vector<Combination>& combinations) {
  return listener_ ? listener_->hold(combinations) : std::vector<bool>(combinations.size(), false);
}

bool X11Input::combination_taken(const Combination& combination) {
  return listener_ && listener_->taken(combination);
}

}  // namespace quorvel::platform::x11
