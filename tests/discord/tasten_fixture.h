#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <mutex>
#include <vector>

#include "discord/event_tag.h"
#include "discord/push_mute.h"
#include "discord/windows_keys.h"
#include "sim_desktop.h"

// A simulated desktop whose low-level hook writes down every key event the
// program injects, in the form SendInput was given it.
namespace quorvel::discord_pushmute::testing_tasten {

struct Ereignis {
  std::uint32_t vk;
  std::uint32_t flags;  // KEYEVENTF_*: 2 up, 1 extended
  bool operator==(const Ereignis&) const = default;
};

// The reason key `f` raised, empty when it raised none.
inline std::string grund(const std::function<void()>& f) {
  try {
    f();
  } catch (const PushMuteError& e) {
    return e.what();
  }
  return "";
}

inline void PrintTo(const Ereignis& e, std::ostream* os) { *os << "{" << e.vk << ", " << e.flags << "}"; }

class TastenTest : public ::quorvel::testing::SimDesktopTest {
 protected:
  void SetUp() override {
    desk.input()->set_keyboard_hook([this](std::uint32_t, const platform::KBDLLHOOKSTRUCT& k) {
      if (!(k.flags & platform::LLKHF_INJECTED)) return platform::HookAnswer::pass;
      std::lock_guard lock(m);
      if (k.dwExtraInfo != EVENT_TAG) ++ohne_marke;
      gesendet.push_back({k.vkCode, ((k.flags & platform::LLKHF_UP) ? 2u : 0u) |
                                        ((k.flags & platform::LLKHF_EXTENDED) ? 1u : 0u)});
      return platform::HookAnswer::pass;
    });
  }
  std::vector<Ereignis> events() {
    std::lock_guard lock(m);
    return gesendet;
  }
  void vergessen() {
    std::lock_guard lock(m);
    gesendet.clear();
  }
  bool f24_unten() const {
    for (auto vk : desk.keys_down()) {
      if (vk == VK_F24) return true;
    }
    return false;
  }

  std::mutex m;
  std::vector<Ereignis> gesendet;
  int ohne_marke = 0;
};

}  // namespace quorvel::discord_pushmute::testing_tasten
