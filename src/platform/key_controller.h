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
namespace quorvel::platform {

class KeyController {
 public:
  explicit KeyController(std::shared_ptr<InputApi> input);

  // True when every event of the character was taken.
  Result<bool> type(char32_t ch);
  Result<bool> press(std::string_view name);
  Result<bool> release(std::string_view name);

  // The virtual key of a key name ("ctrl", "shift_r", "alt_gr", "enter",
  // "f5", "a", ...); none for an unknown name.
  static std::optional<std::uint16_t> vk_of(std::string_view name);

 private:
  Result<bool> send(const std::vector<INPUT>& events);
  Result<bool> key(std::string_view name, bool down);
  // Whether the key waits for the next one when typed in that shift state.
  bool dead(std::uint16_t vk, std::uint8_t state);

  std::shared_ptr<InputApi> input_;
};

}  // namespace quorvel::platform
