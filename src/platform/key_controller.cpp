#include "platform/key_controller.h"

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <set>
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

constexpr std::array<std::uint16_t, 8> SIDED_MODIFIERS = {
    VK_LSHIFT, VK_RSHIFT, VK_LCONTROL, VK_RCONTROL, VK_LMENU, VK_RMENU, VK_LWIN, VK_RWIN};

bool is_sided_modifier(std::uint32_t key) {
  return std::find(SIDED_MODIFIERS.begin(), SIDED_MODIFIERS.end(), key) != SIDED_MODIFIERS.end();
}

bool opens_a_menu(std::uint32_t key) {
  return key == VK_LMENU || key == VK_RMENU || key == VK_LWIN || key == VK_RWIN;
}


// The key an event moves: a virtual key, or (above 0xFFFF) a UTF-16 unit.
constexpr std::uint32_t UNIT_KEY = 0x10000;

std::uint32_t key_of(const INPUT& e) {
  if (e.u.ki.dwFlags & KEYEVENTF_UNICODE) return UNIT_KEY | e.u.ki.wScan;
  return sided_key(e.u.ki.wVk);
}

INPUT event_for(std::uint32_t key, bool down) {
  if (key & UNIT_KEY) return unit_event(static_cast<char16_t>(key & 0xFFFF), down);
  return vk_event(static_cast<std::uint16_t>(key), down);
}

}  // namespace

// The events of one call and the key state they leave behind, starting
// from the modifiers as they were. It knows which Alt or Windows key would
// make a lone tap (one held from before counts as such, its history being
// unknown) and puts the unassigned key in between.
class KeyController::Plan {
 public:
  explicit Plan(std::map<std::uint32_t, bool> start) : start_(start), down_(std::move(start)) {
    for (const auto& [key, down] : down_) {
      if (down && opens_a_menu(key)) lone_.insert(key);
    }
  }

  bool is_down(std::uint32_t key) const {
    auto it = down_.find(key);
    return it != down_.end() && it->second;
  }
  void press(std::uint32_t key) { emit(event_for(key, true)); }
  void release(std::uint32_t key) {
    if (lone_.count(key)) mask();
    emit(event_for(key, false));
  }
  void set(std::uint32_t key, bool down) {
    if (is_down(key) != down) down ? press(key) : release(key);
  }
  void tap(std::uint32_t key) {
    press(key);
    release(key);
  }
  // Ends the plan: an Alt or Windows key left down gets the unassigned key
  // after it, so the user's own release later is no lone tap either.
  const std::vector<INPUT>& close() {
    if (!lone_.empty()) mask();
    return events_;
  }

  // From the state after the first `taken` events back to the start:
  // modifiers as they were, every other key up.
  Plan back(std::size_t taken) const {
    Plan fix(start_);
    for (std::size_t i = 0; i < taken && i < events_.size(); ++i) fix.apply(events_[i]);
    // Other keys first: the unassigned key must be up before it can stand
    // between an Alt key and its release.
    const auto reached = fix.down_;
    for (const auto& [key, down] : reached) {
      if (!is_sided_modifier(key)) fix.set(key, false);
    }
    for (const auto& [key, down] : reached) {
      if (is_sided_modifier(key)) fix.set(key, start_.at(key));
    }
    return fix;
  }

 private:
  void emit(const INPUT& e) {
    events_.push_back(e);
    apply(e);
  }
  void apply(const INPUT& e) {
    const std::uint32_t key = key_of(e);
    const bool down = (e.u.ki.dwFlags & KEYEVENTF_KEYUP) == 0;
    if (down && !is_down(key)) {
      lone_.clear();
      if (opens_a_menu(key)) lone_.insert(key);
    }
    if (!down) lone_.erase(key);
    down_[key] = down;
  }
  void mask() { tap(VK_UNASSIGNED_MASK); }

  std::map<std::uint32_t, bool> start_;
  std::map<std::uint32_t, bool> down_;
  std::set<std::uint32_t> lone_;
  std::vector<INPUT> events_;
};

namespace {

// The modifiers a shift state needs, given those held now: a held key of
// the right kind serves (either Shift), otherwise the left one is pressed.
// AltGr is the right Alt key.
std::vector<std::uint16_t> wanted(std::uint8_t state, const std::function<bool(std::uint16_t)>& held) {
  std::vector<std::uint16_t> keys;
  auto group = [&](std::initializer_list<std::uint16_t> kind) {
    const auto before = keys.size();
    for (auto vk : kind) {
      if (held(vk)) keys.push_back(vk);
    }
    if (keys.size() == before) keys.push_back(*kind.begin());
  };
  if (state & SHIFT_BIT) group({VK_LSHIFT, VK_RSHIFT});
  if ((state & ALTGR) == ALTGR) {
    group({VK_RMENU});
  } else {
    if (state & CTRL_BIT) group({VK_LCONTROL, VK_RCONTROL});
    if (state & ALT_BIT) group({VK_LMENU});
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

KeyController::Plan KeyController::plan_from_here() {
  std::map<std::uint32_t, bool> start;
  for (auto vk : SIDED_MODIFIERS) start[vk] = (input_->get_async_key_state(vk) & 0x8000) != 0;
  return Plan(std::move(start));
}

Result<bool> KeyController::send_restoring(Plan& plan) {
  const auto& events = plan.close();
  if (events.empty()) return Result<bool>::success(true);
  const auto n = static_cast<std::uint32_t>(events.size());
  const auto sent = input_->send_input(n, events.data(), static_cast<std::int32_t>(sizeof(INPUT)));
  if (sent.value >= n) return Result<bool>::success(true);
  // A key left down would repeat into the target and every later character
  // would meet the wrong modifiers; a few attempts, one right after the other.
  Plan fix = plan.back(sent.value);
  for (int attempt = 0; attempt < 3; ++attempt) {
    const auto& repair = fix.close();
    if (repair.empty()) break;
    const auto m = static_cast<std::uint32_t>(repair.size());
    const auto taken = input_->send_input(m, repair.data(), static_cast<std::int32_t>(sizeof(INPUT)));
    if (taken.value >= m) break;
    fix = fix.back(taken.value);
  }
  return Result<bool>{false, sent.last_error ? sent.last_error : ERROR_INVALID_PARAMETER,
                      sent.error_text};
}

Result<bool> KeyController::type(char32_t ch) {
  if (!input_) return send({});
  Plan plan = plan_from_here();
  std::uint8_t state = 0;
  std::vector<std::uint32_t> keys;
  std::uint16_t vk = 0;
  const std::int16_t scan =
      ch == U'\n' ? VK_RETURN : ch <= 0xFFFF ? input_->vk_key_scan(static_cast<char16_t>(ch)) : -1;
  if (scan == -1) {
    const std::u16string units =
        ch <= 0xFFFF ? std::u16string(1, static_cast<char16_t>(ch))
                     : std::u16string{static_cast<char16_t>(0xD800 + ((ch - 0x10000) >> 10)),
                                      static_cast<char16_t>(0xDC00 + ((ch - 0x10000) & 0x3FF))};
    for (char16_t u : units) keys.push_back(UNIT_KEY | u);
  } else {
    vk = static_cast<std::uint16_t>(scan & 0xFF);
    state = static_cast<std::uint8_t>((scan >> 8) & 0xFF);
    keys.push_back(vk);
  }
  const auto want = wanted(state, [&](std::uint16_t m) { return plan.is_down(m); });
  std::vector<std::uint16_t> released, pressed;
  for (auto m : SIDED_MODIFIERS) {
    if (plan.is_down(m) && std::find(want.begin(), want.end(), m) == want.end()) {
      plan.release(m);
      released.push_back(m);
    }
  }
  for (auto m : want) {
    if (!plan.is_down(m)) {
      plan.press(m);
      pressed.push_back(m);
    }
  }
  for (auto key : keys) plan.tap(key);
  for (auto m = pressed.rbegin(); m != pressed.rend(); ++m) plan.release(*m);
  // A dead key alone waits for the next one; a blank lets it out as itself.
  if (vk && dead(vk, state)) plan.tap(VK_SPACE);
  for (auto m : released) plan.press(m);
  return send_restoring(plan);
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
  if (!input_) return send({vk_event(*vk, down)});
  Plan plan = plan_from_here();
  down ? plan.press(sided_key(*vk)) : plan.release(sided_key(*vk));
  return send_restoring(plan);
}

Result<bool> KeyController::defuse_menu_keys() {
  if (!input_) return send({});
  Plan plan = plan_from_here();
  return send_restoring(plan);
}

Result<bool> KeyController::tap(std::string_view name) {
  const auto vk = vk_of(name);
  if (!vk) return Result<bool>{false, ERROR_INVALID_PARAMETER, "unknown key name"};
  if (!input_) return send({vk_event(*vk, true), vk_event(*vk, false)});
  Plan plan = plan_from_here();
  plan.tap(sided_key(*vk));
  return send_restoring(plan);
}

Result<bool> KeyController::press(std::string_view name) { return key(name, true); }
Result<bool> KeyController::release(std::string_view name) { return key(name, false); }

}  // namespace quorvel::platform
