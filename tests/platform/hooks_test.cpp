#include "platform/hooks.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/sim/desktop.h"

namespace quorvel::platform {
namespace {

TEST(HookThread, FilterPassesHidesOrDropsAndCallbacksRunOnTheHookThread) {
  sim::Desktop desk;
  const Hwnd w = desk.add_window({});
  desk.user_activates(w);
  std::vector<std::uint32_t> seen;
  std::thread::id callback_thread;
  KeyboardHookThread hook({
      [](const KeyboardEvent& e) {
        if (e.data.vkCode == 'B') return FilterVerdict::hide;
        if (e.data.vkCode == 'C') return FilterVerdict::drop;
        return FilterVerdict::pass;
      },
      [&](const KeyboardEvent& e) {
        if (e.down()) seen.push_back(e.data.vkCode);
        callback_thread = std::this_thread::get_id();
      },
      {}});
  ASSERT_TRUE(hook.start(desk.input()));
  for (std::uint16_t vk : {'A', 'B', 'C'}) {
    desk.user_key(vk, true);
    desk.user_key(vk, false);
  }
  hook.stop();
  EXPECT_FALSE(hook.running());
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{'A'}));
  EXPECT_NE(callback_thread, std::this_thread::get_id());
  EXPECT_EQ(desk.text_of(w), "ab");
}

TEST(HookThread, StopsFromItsOwnThreadAndReportsCallbackErrors) {
  sim::Desktop desk;
  std::atomic<int> errors{0};
  KeyboardHookThread* self = nullptr;
  KeyboardHookThread hook({{},
                           [&](const KeyboardEvent& e) {
                             if (e.data.vkCode == 'Q') self->stop();
                             if (e.data.vkCode == 'E') throw std::runtime_error("boom");
                           },
                           [&](std::exception_ptr) { ++errors; }});
  self = &hook;
  ASSERT_TRUE(hook.start(desk.input()));
  desk.user_key('E', true);
  desk.user_key('Q', true);
  EXPECT_EQ(errors, 1);
  EXPECT_FALSE(hook.running());
  desk.user_key('E', true);  // the hook is gone: no callback runs
  EXPECT_EQ(errors, 1);
}

}  // namespace
}  // namespace quorvel::platform
