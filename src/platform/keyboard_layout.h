#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// Keyboard layouts: which character a virtual key gives under a shift state,
// which key types a character, and how dead keys combine. US English and
// German are modelled, with AltGr and the German dead keys ^ ´ `.
namespace quorvel::platform {

inline constexpr std::uint32_t LAYOUT_US = 0x0409;
inline constexpr std::uint32_t LAYOUT_GERMAN = 0x0407;

// Shift-state bits as VkKeyScanW reports them; AltGr is Ctrl + Alt.
inline constexpr std::uint8_t SHIFT_BIT = 1;
inline constexpr std::uint8_t CTRL_BIT = 2;
inline constexpr std::uint8_t ALT_BIT = 4;
inline constexpr std::uint8_t ALTGR = CTRL_BIT | ALT_BIT;

struct KeyChar {
  char16_t ch = 0;
  bool dead = false;  // the key waits for the next one
};

class KeyboardLayout {
 public:
  static const KeyboardLayout& us();
  static const KeyboardLayout& german();
  // The layout of that id; US for an unknown one.
  static const KeyboardLayout& by_id(std::uint32_t id);

  std::uint32_t id() const { return id_; }
  std::optional<KeyChar> char_of(std::uint16_t vk, std::uint8_t shift_state) const;
  // VkKeyScanW: low byte the key, high byte the shift state; -1 when no key.
  std::int16_t vk_key_scan(char16_t ch) const;
  // MapVirtualKeyW type 2: the unshifted character (dead: bit 0x80000000).
  std::uint32_t unshifted_char(std::uint16_t vk) const;
  // The character a dead key makes with the next one; nullopt when they do
  // not combine (then both go out, the dead key's own character first).
  std::optional<char16_t> combine(char16_t dead, char16_t next) const;

 private:
  struct Entry {
    std::uint16_t vk;
    std::uint8_t state;
    KeyChar key;
  };
  struct Combination {
    char16_t dead;
    char16_t base;
    char16_t result;
  };
  KeyboardLayout(std::uint32_t id, std::vector<Entry> entries, std::vector<Combination> combos);

  std::uint32_t id_;
  std::vector<Entry> entries_;
  std::vector<Combination> combos_;
};

}  // namespace quorvel::platform
