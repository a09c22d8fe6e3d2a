#include "platform/hooks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>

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

// The shortcut recorder ends its hooks from inside a callback of another
// hook, whose thread may be waiting for the caller's lock at that moment.
TEST(HookThread, RequestStopEndsTheHookWithoutWaitingForItsThread) {
  sim::Desktop desk;
  std::promise<void> inside;
  std::mutex held;
  std::unique_lock caller(held);
  KeyboardHookThread hook({{},
                           [&](const KeyboardEvent&) {
                             inside.set_value();
                             std::lock_guard wait(held);
                           },
                           {}});
  ASSERT_TRUE(hook.start(desk.input()));
  std::thread user([&] { desk.user_key('A', true); });
  inside.get_future().wait();
  hook.request_stop();  // the callback still waits for `held`
  EXPECT_FALSE(hook.running());
  caller.unlock();
  user.join();
  hook.stop();
  desk.user_key('B', true);  // unhooked: nothing more arrives
}

TEST(HookThread, WhatACallbackDoesAfterAskingForTheStopHappensBeforeTheInputGoesOn) {
  sim::Desktop desk;
  KeyboardHookThread* self = nullptr;
  std::atomic<bool> done{false};
  KeyboardHookThread hook({{},
                           [&](const KeyboardEvent&) {
                             self->request_stop();
                             std::this_thread::sleep_for(std::chrono::milliseconds(20));
                             done = true;
                           },
                           {}});
  self = &hook;
  ASSERT_TRUE(hook.start(desk.input()));
  desk.user_key('A', true);
  EXPECT_TRUE(done);
}

TEST(TypedChar, FollowsShiftAltGrAndDeadKeysOfTheFocusedLayout) {
  sim::Desktop desk;
  const Pid de = desk.add_process({.layout = LAYOUT_GERMAN});
  desk.user_activates(desk.add_window({.pid = de}));
  InputApi& input = *desk.input();
  EXPECT_EQ(typed_char(input, '7'), u"7");
  desk.user_key(VK_LSHIFT, true);
  EXPECT_EQ(typed_char(input, '7'), u"/");
  desk.user_key(VK_LSHIFT, false);
  desk.user_altgr(true);
  EXPECT_EQ(typed_char(input, 'Q'), u"@");
  desk.user_altgr(false);
  EXPECT_EQ(typed_char(input, 0xDC), u"^");  // dead: its own character
  EXPECT_EQ(typed_char(input, 0x74), u"");  // F5
}

}  // namespace
}  // namespace quorvel::platform
