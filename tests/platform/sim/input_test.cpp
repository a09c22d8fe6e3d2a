#include "platform/sim/input.h"

#include <gtest/gtest.h>

#include "platform/sim/desktop.h"

namespace quorvel::platform::sim {
namespace {

INPUT key(std::uint16_t vk, bool down, std::uintptr_t extra = 0) {
  INPUT e{};
  e.type = INPUT_KEYBOARD;
  e.u.ki.wVk = vk;
  e.u.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
  e.u.ki.dwExtraInfo = extra;
  return e;
}

INPUT unit(char16_t u, bool down) {
  INPUT e{};
  e.type = INPUT_KEYBOARD;
  e.u.ki.wScan = u;
  e.u.ki.dwFlags = KEYEVENTF_UNICODE | (down ? 0 : KEYEVENTF_KEYUP);
  return e;
}

std::vector<INPUT> typed(std::u16string_view units) {
  std::vector<INPUT> events;
  for (char16_t u : units) {
    events.push_back(unit(u, true));
    events.push_back(unit(u, false));
  }
  return events;
}

class SimInputTest : public ::testing::Test {
 protected:
  std::uint32_t send(const std::vector<INPUT>& events) {
    return desk.input()->send_input(static_cast<std::uint32_t>(events.size()), events.data(),
                                    sizeof(INPUT)).value;
  }
  Desktop desk;
};

TEST_F(SimInputTest, UnicodeEventsLandAtTheCaretAndSurrogatesJoin) {
  const Hwnd w = desk.add_window({.text = "ab"});
  desk.select(w, 1, 1);
  desk.user_activates(w);
  EXPECT_EQ(send(typed(u"x\U0001F600")), 6u);
  EXPECT_EQ(desk.text_of(w), "ax\U0001F600b");
}

TEST_F(SimInputTest, LayoutKeysTypeThroughTheTargetsLayoutWithDeadKeys) {
  const Pid german = desk.add_process({.layout = LAYOUT_GERMAN});
  const Hwnd w = desk.add_window({.pid = german});
  desk.user_activates(w);
  send({key(0xDC, true), key(0xDC, false), key('E', true), key('E', false),  // ^ e
        key(VK_RMENU, true), key('Q', true), key('Q', false), key(VK_RMENU, false),  // AltGr+Q
        key(VK_SHIFT, true), key('2', true), key('2', false), key(VK_SHIFT, false)});
  EXPECT_EQ(desk.text_of(w), "\u00ea@\"");
  EXPECT_TRUE(desk.keys_down().empty());
}

TEST_F(SimInputTest, ToUnicodeAnswersForTheKeysMarkedPressed) {
  const Hwnd w = desk.add_window({.pid = desk.add_process({.layout = LAYOUT_GERMAN})});
  desk.user_activates(w);
  struct Case {
    std::uint16_t vk;
    std::vector<std::uint16_t> pressed;
    std::int32_t answer;
    std::u16string out;
  };
  const Case cases[] = {
      {0xDC, {}, -1, u"^"},
      {0xDC, {VK_SHIFT}, 1, u"\u00B0"},
      {'Q', {VK_CONTROL, VK_MENU}, 1, u"@"},
      {'Q', {VK_CONTROL}, 0, u""},
  };
  for (const auto& c : cases) {
    std::array<std::uint8_t, 256> state{};
    for (auto vk : c.pressed) state[vk] = 0x80;
    std::u16string out = u"x";
    EXPECT_EQ(desk.input()->to_unicode(c.vk, state, out), c.answer) << c.vk;
    EXPECT_EQ(out, c.out) << c.vk;
  }
  EXPECT_TRUE(desk.keys_down().empty());
}

TEST_F(SimInputTest, CtrlVPastesTheClipboardTextAndEnterIsTraced) {
  const Hwnd source = desk.add_window({});
  const Hwnd w = desk.add_window({.style = ES_MULTILINE});
  desk.program_copy(source, {ClipItem::text("pasted")});
  desk.user_activates(w);
  send({key(VK_CONTROL, true), key('V', true), key('V', false), key(VK_CONTROL, false),
        key(VK_RETURN, true), key(VK_RETURN, false)});
  EXPECT_EQ(desk.text_of(w), "pasted\r\n");
  const auto enters = desk.trace().of_kind("enter");
  ASSERT_EQ(enters.size(), 1u);
  EXPECT_EQ(enters[0].hwnd, w);
}

TEST_F(SimInputTest, HooksSeeInjectedFlagAndTagAndMayDrop) {
  const Hwnd w = desk.add_window({});
  desk.user_activates(w);
  std::vector<KBDLLHOOKSTRUCT> seen;
  desk.input()->set_keyboard_hook([&](std::uint32_t, const KBDLLHOOKSTRUCT& k) {
    seen.push_back(k);
    return k.vkCode == 'B' ? HookAnswer::drop : HookAnswer::pass;
  });
  send({key('A', true, 77), key('A', false, 77), key('B', true), key('B', false)});
  desk.user_key('C', true);
  desk.user_key('C', false);
  EXPECT_EQ(desk.text_of(w), "ac");
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_TRUE(seen[0].flags & LLKHF_INJECTED);
  EXPECT_EQ(seen[0].dwExtraInfo, 77u);
  EXPECT_TRUE(seen[1].flags & LLKHF_UP);
  EXPECT_FALSE(seen[4].flags & LLKHF_INJECTED);
  EXPECT_EQ(desk.trace().count("drop"), 2u);
}

TEST_F(SimInputTest, HigherRightsDropSilentlyAndHungWindowsQueue) {
  const Hwnd elevated = desk.add_window({.pid = desk.add_process({.integrity = INTEGRITY_HIGH})});
  desk.user_activates(elevated);
  EXPECT_EQ(send(typed(u"abc")), 6u);
  EXPECT_EQ(desk.text_of(elevated), "");

  const Hwnd hung = desk.add_window({.pump = Pump::hung});
  desk.user_activates(hung);
  send(typed(u"xy"));
  EXPECT_EQ(desk.text_of(hung), "");
  desk.set_pump(hung, Pump::answers);
  EXPECT_EQ(desk.text_of(hung), "xy");
}

TEST_F(SimInputTest, AcceptOnlyFirstEventsReportsTheCountAndError) {
  const Hwnd w = desk.add_window({});
  desk.user_activates(w);
  desk.accept_only_first(2, ERROR_ACCESS_DENIED);
  const auto events = typed(u"ab");
  const auto r = desk.input()->send_input(4, events.data(), sizeof(INPUT));
  EXPECT_EQ(r.value, 2u);
  EXPECT_EQ(r.last_error, ERROR_ACCESS_DENIED);
  EXPECT_EQ(desk.text_of(w), "a");
  EXPECT_EQ(desk.input()->send_input(1, events.data(), 12).last_error, ERROR_INVALID_PARAMETER);
  desk.set_locked(true);
  EXPECT_EQ(desk.input()->send_input(1, events.data(), sizeof(INPUT)).value, 0u);
}

TEST_F(SimInputTest, AsyncKeyStateFollowsGenericAndSidedKeys) {
  desk.user_key(VK_LCONTROL, true);
  EXPECT_TRUE(desk.input()->get_async_key_state(VK_CONTROL) & 0x8000);
  EXPECT_TRUE(desk.input()->get_async_key_state(VK_LCONTROL) & 0x8000);
  desk.user_key(VK_LCONTROL, false);
  EXPECT_EQ(desk.input()->get_async_key_state(VK_CONTROL), 0);
}

TEST_F(SimInputTest, InjectedGenericModifierIsItsLeftKey) {
  const Hwnd w = desk.add_window({});
  desk.user_activates(w);
  std::vector<std::uint32_t> seen;
  desk.input()->set_keyboard_hook([&](std::uint32_t, const KBDLLHOOKSTRUCT& k) {
    seen.push_back(k.vkCode);
    return HookAnswer::pass;
  });
  auto down = [&](std::uint16_t vk) { return (desk.input()->get_async_key_state(vk) & 0x8000) != 0; };
  const std::pair<std::uint16_t, std::uint16_t> keys[] = {
      {VK_CONTROL, VK_LCONTROL}, {VK_SHIFT, VK_LSHIFT}, {VK_MENU, VK_LMENU}};
  for (const auto& [generic, left] : keys) {
    seen.clear();
    send({key(generic, true)});
    EXPECT_TRUE(down(left)) << generic;
    EXPECT_TRUE(down(generic)) << generic;
    send({key(left, false)});
    EXPECT_FALSE(down(generic)) << generic;
    EXPECT_TRUE(desk.keys_down().empty()) << generic;
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{left, left})) << generic;
  }
}

TEST_F(SimInputTest, AnInjectedKeyUpLeavesTheHandsHoldingTheKey) {
  desk.user_key(VK_LCONTROL, true);
  desk.user_key('Q', true);  // the keyboard repeats the key pressed last
  desk.user_key('Q', false);
  send({key(VK_CONTROL, false)});
  EXPECT_TRUE(desk.keys_down().empty());
  EXPECT_EQ(desk.keys_held(), std::vector<std::uint16_t>{VK_LCONTROL});
  EXPECT_TRUE(desk.input()->get_physical_key_state(VK_CONTROL) & 0x8000);
  EXPECT_EQ(desk.input()->get_async_key_state(VK_CONTROL), 0);
  desk.clock().advance(Micros(1'000'000));
  EXPECT_TRUE(desk.keys_down().empty());
  desk.user_key(VK_LCONTROL, false);
  EXPECT_TRUE(desk.keys_held().empty());
  EXPECT_EQ(desk.input()->get_physical_key_state(VK_LCONTROL), 0);
}

TEST_F(SimInputTest, TheKeyboardsRepeatUndoesAKeyUpInjectedForTheKeyHeldLast) {
  std::vector<bool> injected;
  desk.input()->set_keyboard_hook([&](std::uint32_t, const KBDLLHOOKSTRUCT& k) {
    injected.push_back(k.flags & LLKHF_INJECTED);
    return HookAnswer::pass;
  });
  desk.user_key(VK_LSHIFT, true);
  send({key(VK_LSHIFT, false)});
  EXPECT_TRUE(desk.keys_down().empty());
  desk.clock().advance(Micros(33'000));
  EXPECT_EQ(desk.keys_down(), std::vector<std::uint16_t>{VK_LSHIFT});
  EXPECT_EQ(injected, (std::vector<bool>{false, true, false}));
  desk.set_key_repeat(std::nullopt);
  send({key(VK_LSHIFT, false)});
  desk.clock().advance(Micros(1'000'000));
  EXPECT_TRUE(desk.keys_down().empty());
  EXPECT_EQ(desk.keys_held(), std::vector<std::uint16_t>{VK_LSHIFT});
}

TEST_F(SimInputTest, ACharacterWhileCtrlAltOrAWindowsKeyIsDownIsAShortcut) {
  struct Case {
    std::uint16_t held;
    bool vk_event;
    bool lands;
  };
  const Case cases[] = {
      {VK_LCONTROL, false, false}, {VK_RCONTROL, false, false}, {VK_LMENU, false, false},
      {VK_RMENU, false, false},    {VK_LWIN, false, false},     {VK_RWIN, false, false},
      {VK_LCONTROL, true, false},  {VK_LMENU, true, false},     {VK_LWIN, true, false},
      {VK_RSHIFT, false, true},    {VK_LSHIFT, true, true},
  };
  for (const auto& c : cases) {
    Desktop d;
    const Hwnd w = d.add_window({});
    d.user_activates(w);
    const std::vector<INPUT> events =
        c.vk_event ? std::vector<INPUT>{key(c.held, true), key('X', true), key('X', false),
                                        key(c.held, false)}
                   : std::vector<INPUT>{key(c.held, true), unit(u'x', true), unit(u'x', false),
                                        key(c.held, false)};
    d.input()->send_input(static_cast<std::uint32_t>(events.size()), events.data(), sizeof(INPUT));
    EXPECT_EQ(d.text_of(w).empty(), !c.lands) << c.held << " " << c.vk_event;
    EXPECT_EQ(d.trace().count("shortcut"), c.lands ? 0u : 1u) << c.held << " " << c.vk_event;
    EXPECT_EQ(d.menu_bar_window(), 0u);
    EXPECT_FALSE(d.start_menu_open());
  }
}

TEST_F(SimInputTest, ALoneAltTapGivesTheKeyboardToTheMenuBar) {
  const Hwnd w = desk.add_window({});
  desk.user_activates(w);
  send({key(VK_LMENU, false)});  // a key-up alone is no tap
  send({key(VK_LMENU, true), key(0xE8, true), key(0xE8, false), key(VK_LMENU, false)});
  EXPECT_EQ(desk.menu_bar_window(), 0u);
  send({key(VK_LMENU, true), key(VK_LMENU, false)});
  EXPECT_EQ(desk.menu_bar_window(), w);
  send(typed(u"ab"));
  EXPECT_EQ(desk.text_of(w), "");
  EXPECT_EQ(desk.trace().count("swallowed"), 2u);
  send({key(VK_ESCAPE, true), key(VK_ESCAPE, false)});
  send(typed(u"c"));
  EXPECT_EQ(desk.text_of(w), "c");
  // The user's own lone tap opens it as well; another closes it again.
  desk.user_key(VK_RMENU, true);
  desk.user_key(VK_RMENU, false);
  EXPECT_EQ(desk.menu_bar_window(), w);
  desk.user_key(VK_LMENU, true);
  desk.user_key(VK_LMENU, false);
  EXPECT_EQ(desk.menu_bar_window(), 0u);
}

TEST_F(SimInputTest, ALoneWindowsTapOpensTheStartMenu) {
  const Hwnd w = desk.add_window({});
  const Hwnd other = desk.add_window({});
  desk.user_activates(w);
  send({key(VK_LWIN, true), key('E', true), key('E', false), key(VK_LWIN, false)});
  EXPECT_FALSE(desk.start_menu_open());
  send({key(VK_RWIN, true), key(VK_RWIN, false)});
  EXPECT_TRUE(desk.start_menu_open());
  send(typed(u"a"));
  EXPECT_EQ(desk.text_of(w), "");
  desk.user_activates(other);
  EXPECT_FALSE(desk.start_menu_open());
  send(typed(u"b"));
  EXPECT_EQ(desk.text_of(other), "b");
}

TEST_F(SimInputTest, StagedActionsRunOnceAtTheirStep) {
  const Hwnd a = desk.add_window({});
  const Hwnd b = desk.add_window({});
  desk.user_activates(a);
  desk.before_send_input(2, [&] { desk.user_activates(b); });
  send(typed(u"1"));
  send(typed(u"2"));
  send(typed(u"3"));
  EXPECT_EQ(desk.text_of(a), "1");
  EXPECT_EQ(desk.text_of(b), "23");

  std::vector<std::string> order;
  desk.after_message(EM_GETPASSWORDCHAR, [&] { order.push_back("staged"); }, 2);
  auto ask = [&](std::uint32_t msg) {
    std::uintptr_t result = 0;
    desk.windows()->send_message_timeout(b, msg, 0, 0, 0, 100, &result);
    order.push_back(std::to_string(msg));
  };
  ask(EM_GETPASSWORDCHAR);
  ask(WM_GETTEXTLENGTH);
  ask(EM_GETPASSWORDCHAR);
  ask(EM_GETPASSWORDCHAR);
  const auto p = std::to_string(EM_GETPASSWORDCHAR);
  EXPECT_EQ(order, (std::vector<std::string>{p, std::to_string(WM_GETTEXTLENGTH), "staged", p, p}));
}

}  // namespace
}  // namespace quorvel::platform::sim
