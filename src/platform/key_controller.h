#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "platform/input_api.h"

// The keyboard controller of the global keyboard library: types one
// character as the key of the current layout (with Shift, Ctrl or AltGr as
// the layout needs; a line feed as Enter; a character no key types as
// Unicode events) and presses and releases named keys. Its events go to
// SendInput directly, marked injected like all simulated input.
//
// Every call leaves the modifier keys as it found them: typing releases the
// held modifiers the character does not want and presses those it needs,
// and puts them back afterwards, also when SendInput took only part of the
// events. No Alt or Windows key it moves makes a lone tap.
namespace quorvel::platform {

class KeyController {
 public:
  explicit KeyController(std::shared_ptr<InputApi> input);

  // True when every event of the character was taken.
  Result<bool> type(char32_t ch);
  Result<bool> press(std::string_view name);
  Result<bool> release(std::string_view name);
  // Press and release in one SendInput call: a program that ends between
  // two calls would leave the key down for every other program.
  Result<bool> tap(std::string_view name);
  // An Alt or Windows key down now (held by the user or repeated by the
  // keyboard after an injected key-up) gets the unassigned key pressed after
  // it, so its release is no lone tap. Sends nothing when none is down.
  Result<bool> defuse_menu_keys();

  // The virtual key of a key name ("ctrl", "shift_r", "alt_gr", "enter",
  // "f5", "a", ...); none for an unknown name.
  static std::optional<std::uint16_t> vk_of(std::string_view name);

 private:
  class Plan;

  Result<bool> send(const std::vector<INPUT>& events);
  // Sends the plan; when SendInput takes only part of it, the keys go back
  // to where they were before it (modifiers as they were, others up).
  Result<bool> send_restoring(Plan& plan);
  Plan plan_from_here();
  Result<bool> key(std::string_view name, bool down);
  // Whether the key waits for the next one when typed in that shift state.
  bool dead(std::uint16_t vk, std::uint8_t state);

  std::shared_ptr<InputApi> input_;
};

}  // namespace quorvel::platform
