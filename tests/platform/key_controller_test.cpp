#include "platform/key_controller.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quorvel::platform
