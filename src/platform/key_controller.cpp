#include "platform/key_controller.h"

#include <array>
#include <utility>
#include <vector>

#include "platform/keyboard_layout.h"

namespace quorvel::platform {
namespace {

INPUT vk_event(std::uint16_t vk, bool down) {
  INPUT e{};
  e.type = INPUT_KEYBOARD;
  e.u.ki.wVk = vk;
  e.u.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
  return e;
}

INPUT unit_event(char16_t unit, bool down) {
  INPUT e{};
  e.type = INPUT_KEYBOARD;
  e.u.ki.wScan = unit;
  e.u.ki.dwFlags = KEYEVENTF_UNICODE | (down ? 0 : KEYEVENTF_KEYUP);
  return e;
}

void tap(std::vector<INPUT>& events, std::uint16_t vk) {
  events.push_back(vk_event(vk, true));
  events.push_back(vk_event(vk, false));
}

// The modifier keys a shift state needs, in pressing order. AltGr is the
// right Alt key.
std::vector<std::uint16_t> modifiers(std::uint8_t state) {
  std::vector<std::uint16_t> keys;
  if (state & SHIFT_BIT) keys.push_back(VK_SHIFT);
  if ((state & ALTGR) == ALTGR) {
    keys.push_back(VK_RMENU);
  } else {
    if (state & CTRL_BIT) keys.push_back(VK_CONTROL);
    if (state & ALT_BIT) keys.push_back(VK_MENU);
  }
  return keys;
}

constexpr std::array<std::pair<std::string_view, std::uint16_t>, 30> NAMED = {{
    {"ctrl", VK_CONTROL},     {"ctrl_l", VK_LCONTROL}, {"ctrl_r", VK_RCONTROL},
    {"shift", VK_SHIFT},      {"shift_l", VK_LSHIFT},  {"shift_r", VK_RSHIFT},
    {"alt", VK_MENU},         {"alt_l", VK_LMENU},     {"alt_r", VK_RMENU},
    {"alt_gr", VK_RMENU},     {"cmd", VK_LWIN},        {"cmd_l", VK_LWIN},
    {"cmd_r", VK_RWIN},       {"windows", VK_LWIN},    {"enter", VK_RETURN},
    {"backspace", VK_BACK},   {"tab", VK_TAB},         {"space", VK_SPACE},
    {"esc", VK_ESCAPE},       {"delete", 0x2E},        {"home", 0x24},
    {"end", 0x23},            {"left", 0x25},          {"up", 0x26},
    {"right", 0x27},          {"down", 0x28},          {"page_up", 0x21},
    {"page_down", 0x22},      {"insert", 0x2D},        {"caps_lock", 0x14},
}};

}  // namespace

KeyController::KeyController(std::shared_ptr<InputApi> input) : input_(std::move(input)) {}

std::optional<std::uint16_t> KeyController::vk_of(std::string_view name) {
  for (const auto& [key, vk] : NAMED) {
    if (key == name) return vk;
  }
  if (name.size() >= 2 && name[0] == 'f' && name.find_first_not_of("0123456789", 1) == name.npos) {
    const int n = std::stoi(std::string(name.substr(1)));
    if (n >= 1 && n <= 24) return static_cast<std::uint16_t>(0x6F + n);
  }
  if (name.size() == 1) {
    const char c = name[0];
    if (c >= 'a' && c <= 'z') return static_cast<std::uint16_t>(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return static_cast<std::uint16_t>(c);
  }
  return std::nullopt;
}

Result<bool> KeyController::send(const std::vector<INPUT>& events) {
  if (!input_) return Result<bool>{false, ERROR_CALL_NOT_IMPLEMENTED, "no input facility"};
  const auto n = static_cast<std::uint32_t>(events.size());
  const auto sent = input_->send_input(n, events.data(), static_cast<std::int32_t>(sizeof(INPUT)));
  return Result<bool>{sent.value == n, sent.value == n ? ERROR_SUCCESS : sent.last_error,
                      sent.error_text};
}

Result<bool> KeyController::type(char32_t ch) {
  if (!input_) return send({});
  std::vector<INPUT> events;
  if (ch == U'\n') {
    tap(events, VK_RETURN);
    return send(events);
  }
  const std::int16_t scan = ch <= 0xFFFF ? input_->vk_key_scan(static_cast<char16_t>(ch)) : -1;
  if (scan == -1) {
    const std::u16string units =
        ch <= 0xFFFF ? std::u16string(1, static_cast<char16_t>(ch))
                     : std::u16string{static_cast<char16_t>(0xD800 + ((ch - 0x10000) >> 10)),
                                      static_cast<char16_t>(0xDC00 + ((ch - 0x10000) & 0x3FF))};
    for (char16_t u : units) {
      events.push_back(unit_event(u, true));
      events.push_back(unit_event(u, false));
    }
    return send(events);
  }
  const auto vk = static_cast<std::uint16_t>(scan & 0xFF);
  const auto state = static_cast<std::uint8_t>((scan >> 8) & 0xFF);
  const auto mods = modifiers(state);
  for (auto m : mods) events.push_back(vk_event(m, true));
  tap(events, vk);
  for (auto m = mods.rbegin(); m != mods.rend(); ++m) events.push_back(vk_event(*m, false));
  // A dead key alone waits for the next one; a blank lets it out as itself.
  if (dead(vk, state)) tap(events, VK_SPACE);
  return send(events);
}

bool KeyController::dead(std::uint16_t vk, std::uint8_t state) {
  // The same key can be dead in one shift state and not in another (° and ^
  // on the German layout), so ask for the state typed, not the key.
  std::array<std::uint8_t, 256> pressed{};
  if (state & SHIFT_BIT) pressed[VK_SHIFT] = 0x80;
  if (state & CTRL_BIT) pressed[VK_CONTROL] = 0x80;
  if (state & ALT_BIT) pressed[VK_MENU] = 0x80;
  std::u16string out;
  return input_->to_unicode(vk, pressed, out) < 0;
}

Result<bool> KeyController::key(std::string_view name, bool down) {
  const auto vk = vk_of(name);
  if (!vk) return Result<bool>{false, ERROR_INVALID_PARAMETER, "unknown key name"};
  return send({vk_event(*vk, down)});
}

Result<bool> KeyController::press(std::string_view name) { return key(name, true); }
Result<bool> KeyController::release(std::string_view name) { return key(name, false); }

}  // namespace quorvel::platform
