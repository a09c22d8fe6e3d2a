#include "platform/keyboard_layout.h"

#include <string_view>

namespace quorvel::platform {
namespace {

// Letters, digits and space are shared by both layouts (German swaps the
// positions of Y and Z, not their virtual keys).
void add_letters(auto& add) {
  for (char16_t c = u'a'; c <= u'z'; ++c) {
    const auto vk = static_cast<std::uint16_t>(u'A' + (c - u'a'));
    add(vk, 0, c);
    add(vk, SHIFT_BIT, static_cast<char16_t>(c - 0x20));
  }
  for (char16_t c = u'0'; c <= u'9'; ++c) add(static_cast<std::uint16_t>(c), 0, c);
  add(0x20, 0, u' ');
  add(0x20, SHIFT_BIT, u' ');
}

void add_row(auto& add, std::u16string_view keys, std::uint8_t state, std::u16string_view chars) {
  for (std::size_t i = 0; i < keys.size() && i < chars.size(); ++i) {
    add(static_cast<std::uint16_t>(keys[i]), state, chars[i]);
  }
}

}  // namespace

KeyboardLayout::KeyboardLayout(std::uint32_t id, std::vector<Entry> entries,
                               std::vector<Combination> combos)
    : id_(id), entries_(std::move(entries)), combos_(std::move(combos)) {}

const KeyboardLayout& KeyboardLayout::us() {
  static const KeyboardLayout layout = [] {
    std::vector<Entry> e;
    auto add = [&](std::uint16_t vk, std::uint8_t st, char16_t ch) {
      e.push_back({vk, st, {ch, false}});
    };
    add_letters(add);
    add_row(add, u"1234567890", SHIFT_BIT, u"!@#$%^&*()");
    const std::u16string_view oem = u"\u00BA\u00BB\u00BC\u00BD\u00BE\u00BF\u00C0\u00DB\u00DC\u00DD\u00DE";
    add_row(add, oem, 0, u";=,-./`[\\]'");
    add_row(add, oem, SHIFT_BIT, u":+<_>?~{|}\"");
    return KeyboardLayout(LAYOUT_US, std::move(e), {});
  }();
  return layout;
}

const KeyboardLayout& KeyboardLayout::german() {
  static const KeyboardLayout layout = [] {
    std::vector<Entry> e;
    auto add = [&](std::uint16_t vk, std::uint8_t st, char16_t ch) {
      e.push_back({vk, st, {ch, false}});
    };
    auto dead = [&](std::uint16_t vk, std::uint8_t st, char16_t ch) {
      e.push_back({vk, st, {ch, true}});
    };
    add_letters(add);
    add_row(add, u"1234567890", SHIFT_BIT, u"!\"\u00A7$%&/()=");
    add_row(add, u"237890QEM", ALTGR, u"\u00B2\u00B3{[]}@\u20AC\u00B5");
    // OEM keys: ü ö ä ß + # , - . <
    const std::u16string_view oem = u"\u00BA\u00C0\u00DE\u00DB\u00BB\u00BF\u00BC\u00BD\u00BE\u00E2";
    add_row(add, oem, 0, u"\u00FC\u00F6\u00E4\u00DF+#,-.<");
    add_row(add, oem, SHIFT_BIT, u"\u00DC\u00D6\u00C4?*';_:>");
    add(0xDB, ALTGR, u'\\');
    add(0xBB, ALTGR, u'~');
    add(0xE2, ALTGR, u'|');
    dead(0xDC, 0, u'^');
    add(0xDC, SHIFT_BIT, u'\u00B0');
    dead(0xDD, 0, u'\u00B4');
    dead(0xDD, SHIFT_BIT, u'`');
    std::vector<Combination> c;
    auto combos = [&](char16_t d, std::u16string_view bases, std::u16string_view results) {
      for (std::size_t i = 0; i < bases.size(); ++i) c.push_back({d, bases[i], results[i]});
    };
    combos(u'^', u"aeiouAEIOU ", u"\u00E2\u00EA\u00EE\u00F4\u00FB\u00C2\u00CA\u00CE\u00D4\u00DB^");
    combos(u'\u00B4', u"aeiouyAEIOUY ",
           u"\u00E1\u00E9\u00ED\u00F3\u00FA\u00FD\u00C1\u00C9\u00CD\u00D3\u00DA\u00DD\u00B4");
    combos(u'`', u"aeiouAEIOU ", u"\u00E0\u00E8\u00EC\u00F2\u00F9\u00C0\u00C8\u00CC\u00D2\u00D9`");
    return KeyboardLayout(LAYOUT_GERMAN, std::move(e), std::move(c));
  }();
  return layout;
}

const KeyboardLayout& KeyboardLayout::by_id(std::uint32_t id) {
  return id == LAYOUT_GERMAN ? german() : us();
}

std::optional<KeyChar> KeyboardLayout::char_of(std::uint16_t vk, std::uint8_t shift_state) const {
  for (const auto& entry : entries_) {
    if (entry.vk == vk && entry.state == shift_state) return entry.key;
  }
  return std::nullopt;
}

std::int16_t KeyboardLayout::vk_key_scan(char16_t ch) const {
  for (const auto& entry : entries_) {
    if (entry.key.ch == ch) return static_cast<std::int16_t>(entry.vk | (entry.state << 8));
  }
  return -1;
}

std::uint32_t KeyboardLayout::unshifted_char(std::uint16_t vk) const {
  const auto key = char_of(vk, 0);
  if (!key) return 0;
  // Windows reports letters in upper case for this map type.
  char16_t ch = key->ch >= u'a' && key->ch <= u'z' ? static_cast<char16_t>(key->ch - 0x20) : key->ch;
  return ch | (key->dead ? 0x80000000u : 0u);
}

std::optional<char16_t> KeyboardLayout::combine(char16_t dead, char16_t next) const {
  for (const auto& combo : combos_) {
    if (combo.dead == dead && combo.base == next) return combo.result;
  }
  return std::nullopt;
}

}  // namespace quorvel::platform
