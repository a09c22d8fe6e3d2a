#include "platform/keyboard_layout.h"

#include <gtest/gtest.h>

namespace quorvel::platform {
namespace {

TEST(KeyboardLayout, UsAndGermanTypeTheirCharactersWithShiftAndAltGr) {
  const auto& us = KeyboardLayout::us();
  const auto& de = KeyboardLayout::german();
  EXPECT_EQ(us.char_of('A', 0)->ch, u'a');
  EXPECT_EQ(us.char_of('2', SHIFT_BIT)->ch, u'@');
  EXPECT_EQ(de.char_of('2', SHIFT_BIT)->ch, u'"');
  EXPECT_EQ(de.char_of('Q', ALTGR)->ch, u'@');
  EXPECT_EQ(de.char_of('E', ALTGR)->ch, u'\u20AC');
  EXPECT_EQ(de.char_of(0xDB, 0)->ch, u'\u00DF');
  EXPECT_EQ(de.vk_key_scan(u'@'), static_cast<std::int16_t>('Q' | (ALTGR << 8)));
  EXPECT_EQ(us.vk_key_scan(u'@'), static_cast<std::int16_t>('2' | (SHIFT_BIT << 8)));
  EXPECT_EQ(us.vk_key_scan(u'\u00E4'), -1);
  EXPECT_EQ(de.vk_key_scan(u'\u00E4'), 0xDE);
}

TEST(KeyboardLayout, GermanDeadKeysCombineOrFallApart) {
  const auto& de = KeyboardLayout::german();
  const auto circumflex = de.char_of(0xDC, 0);
  ASSERT_TRUE(circumflex && circumflex->dead);
  EXPECT_EQ(de.combine(u'^', u'e'), u'\u00EA');
  EXPECT_EQ(de.combine(u'\u00B4', u'e'), u'\u00E9');
  EXPECT_EQ(de.combine(u'^', u' '), u'^');
  EXPECT_FALSE(de.combine(u'^', u'x'));
  EXPECT_EQ(de.unshifted_char(0xDC), 0x80000000u | u'^');
  EXPECT_EQ(de.unshifted_char('A'), static_cast<std::uint32_t>(u'A'));
}

}  // namespace
}  // namespace quorvel::platform
