#include "platform/key_controller.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/sim/desktop.h"

namespace quorvel::platform {
namespace {

TEST(KeyController, TypesThroughTheTargetsLayout) {
  sim::Desktop desk;
  const Hwnd w = desk.add_window({.pid = desk.add_process({.layout = LAYOUT_GERMAN}),
                                  .style = ES_MULTILINE});
  desk.user_activates(w);
  KeyController keys(desk.input());
  for (char32_t c : std::u32string(U"Zü@\"^€\n\U0001F600é")) EXPECT_TRUE(keys.type(c).value);
  EXPECT_EQ(desk.text_of(w), "Zü@\"^€\r\n\U0001F600é");
  EXPECT_TRUE(desk.keys_down().empty());
  EXPECT_EQ(desk.trace().count("enter"), 1u);
}

TEST(KeyController, DeadnessIsThatOfTheShiftStateTyped) {
  // On the German layout the key of ^ (dead) gives ° with Shift (not dead);
  // ´ and ` share a key and both are dead.
  struct Case {
    std::u32string typed;
    std::string field;
  };
  const Case cases[] = {{U"°x", "°x"}, {U"^a", "^a"}, {U"`a", "`a"}, {U"´e", "´e"}};
  for (const auto& c : cases) {
    sim::Desktop desk;
    const Hwnd w = desk.add_window({.pid = desk.add_process({.layout = LAYOUT_GERMAN})});
    desk.user_activates(w);
    KeyController keys(desk.input());
    for (char32_t ch : c.typed) EXPECT_TRUE(keys.type(ch).value);
    EXPECT_EQ(desk.text_of(w), c.field);
  }
}

TEST(KeyController, NamedKeysPressAndRelease) {
  sim::Desktop desk;
  KeyController keys(desk.input());
  EXPECT_TRUE(keys.press("ctrl").value);
  EXPECT_TRUE(desk.input()->get_async_key_state(VK_CONTROL) & 0x8000);
  EXPECT_TRUE(keys.release("ctrl").value);
  EXPECT_TRUE(desk.keys_down().empty());
  EXPECT_EQ(KeyController::vk_of("f5"), 0x74);
  EXPECT_EQ(KeyController::vk_of("v"), 'V');
  EXPECT_EQ(KeyController::vk_of("alt_gr"), VK_RMENU);
  EXPECT_FALSE(KeyController::vk_of("hyper"));
  EXPECT_EQ(keys.press("hyper").last_error, ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(KeyController(nullptr).type(U'a').value);
}

// A tap goes out in one call: a program that ends between two of its calls
// would leave the key down for every other program.
TEST(KeyController, ATapIsOneCall) {
  sim::Desktop desk;
  desk.user_activates(desk.add_window({}));
  KeyController keys(desk.input());
  bool zweiter_aufruf = false;
  desk.before_send_input(2, [&] { zweiter_aufruf = true; });
  EXPECT_TRUE(keys.tap("ctrl").value);
  EXPECT_FALSE(zweiter_aufruf);
  EXPECT_TRUE(desk.keys_down().empty());
  EXPECT_EQ(keys.tap("hyper").last_error, ERROR_INVALID_PARAMETER);
}

TEST(KeyController, TypingLeavesTheHeldModifiersAsTheUserHoldsThem) {
  struct Case {
    std::vector<std::uint16_t> held;
    std::u32string typed;
    std::uint32_t layout;
    std::string field;
  };
  const Case cases[] = {
      {{VK_LCONTROL}, U"a", LAYOUT_US, "a"},
      {{VK_LSHIFT}, U"a", LAYOUT_US, "a"},
      {{VK_RSHIFT}, U"A", LAYOUT_US, "A"},
      {{VK_LSHIFT, VK_RCONTROL}, U"Ab", LAYOUT_US, "Ab"},
      {{VK_LMENU}, U"a", LAYOUT_US, "a"},
      {{VK_RMENU}, U"a", LAYOUT_US, "a"},
      {{VK_LWIN}, U"x", LAYOUT_US, "x"},
      {{VK_RWIN, VK_LCONTROL}, U"q", LAYOUT_US, "q"},
      {{VK_LCONTROL}, U"@€", LAYOUT_GERMAN, "@€"},
      {{VK_LSHIFT}, U"^a", LAYOUT_GERMAN, "^a"},
      {{VK_LCONTROL}, U"\U0001F600", LAYOUT_US, "\U0001F600"},
  };
  for (const auto& c : cases) {
    sim::Desktop desk;
    desk.set_key_repeat(std::nullopt);
    const Hwnd w = desk.add_window({.pid = desk.add_process({.layout = c.layout})});
    desk.user_activates(w);
    for (auto vk : c.held) desk.user_key(vk, true);
    KeyController keys(desk.input());
    for (char32_t ch : c.typed) EXPECT_TRUE(keys.type(ch).value);
    EXPECT_EQ(desk.text_of(w), c.field) << c.field;
    EXPECT_EQ(desk.trace().count("shortcut"), 0u) << c.field;
    auto held = c.held;
    std::sort(held.begin(), held.end());
    EXPECT_EQ(desk.keys_down(), held) << c.field;
    // Letting go is no lone tap of a menu key either.
    for (auto vk : c.held) desk.user_key(vk, false);
    EXPECT_EQ(desk.menu_bar_window(), 0u) << c.field;
    EXPECT_FALSE(desk.start_menu_open()) << c.field;
    EXPECT_TRUE(desk.keys_down().empty()) << c.field;
  }
}

TEST(KeyController, APartialSendInputPutsTheKeysBackAsTheyWere) {
  // AltGr+Q with a held Shift: Shift up, AltGr down, Q down, Q up, AltGr up,
  // Shift down. SendInput takes only the first `taken` events of each call.
  for (std::uint32_t taken = 0; taken < 6; ++taken) {
    sim::Desktop desk;
    desk.set_key_repeat(std::nullopt);
    const Hwnd w = desk.add_window({.pid = desk.add_process({.layout = LAYOUT_GERMAN})});
    desk.user_activates(w);
    desk.user_key(VK_LSHIFT, true);
    desk.accept_only_first(std::max<std::uint32_t>(taken, 1));
    if (taken == 0) desk.accept_only_first(0);
    KeyController keys(desk.input());
    const auto r = keys.type(U'@');
    EXPECT_FALSE(r.value) << taken;
    EXPECT_EQ(r.last_error, ERROR_ACCESS_DENIED) << taken;
    EXPECT_EQ(desk.keys_down(), std::vector<std::uint16_t>{VK_LSHIFT}) << taken;
    EXPECT_EQ(desk.text_of(w), taken >= 3 ? "@" : "") << taken;
  }
}

TEST(KeyController, PressingAndReleasingAltOrWindowsIsNoLoneTap) {
  for (const char* name : {"alt", "alt_r", "cmd", "cmd_r"}) {
    sim::Desktop desk;
    const Hwnd w = desk.add_window({});
    desk.user_activates(w);
    KeyController keys(desk.input());
    EXPECT_TRUE(keys.press(name).value);
    EXPECT_TRUE(keys.release(name).value);
    EXPECT_TRUE(desk.keys_down().empty()) << name;
    EXPECT_EQ(desk.menu_bar_window(), 0u) << name;
    EXPECT_FALSE(desk.start_menu_open()) << name;
  }
}

TEST(KeyController, AHeldMenuKeyIsDefusedSoLettingGoOpensNoMenu) {
  sim::Desktop desk;
  const Hwnd w = desk.add_window({});
  desk.user_activates(w);
  KeyController keys(desk.input());
  EXPECT_TRUE(keys.defuse_menu_keys().value);
  EXPECT_EQ(desk.trace().count("key"), 0u);
  desk.user_key(VK_LMENU, true);
  EXPECT_TRUE(keys.defuse_menu_keys().value);
  desk.user_key(VK_LMENU, false);
  EXPECT_EQ(desk.menu_bar_window(), 0u);
  desk.user_key(VK_LMENU, true);
  desk.user_key(VK_LMENU, false);
  EXPECT_EQ(desk.menu_bar_window(), w);  // undefused, it would have
}

}  // namespace
}  // namespace quorvel::platform
