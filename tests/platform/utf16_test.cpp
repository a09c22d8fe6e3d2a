#include "platform/utf16.h"

#include <gtest/gtest.h>

namespace quorvel::platform {
namespace {

TEST(Utf16, RoundTripsEveryPlaneAndReplacesBadSequences) {
  EXPECT_EQ(to_utf16("Größe 😀"), u"Größe 😀");
  EXPECT_EQ(to_utf8(u"Größe 😀"), "Größe 😀");
  const std::pair<std::string, std::u16string> bad[] = {
      {"\xC0\xAF", u"\uFFFD"},              // overlong "/"
      {"\xE0\x80\xAF", u"\uFFFD"},          // overlong "/", three bytes
      {"\xF0\x80\x80\xAF", u"\uFFFD"},      // overlong "/", four bytes
      {"\xED\xA0\x80", u"\uFFFD"},          // a surrogate encoded in UTF-8
      {"\xF4\x90\x80\x80", u"\uFFFD"},      // beyond U+10FFFF
      {"a\xFF" "b", u"a\uFFFDb"},           // a stray byte
      {"\xE2\x82", u"\uFFFD"},              // cut short
  };
  for (const auto& [bytes, expected] : bad) EXPECT_EQ(to_utf16(bytes), expected);
  EXPECT_EQ(to_utf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");  // lone surrogate
}

}  // namespace
}  // namespace quorvel::platform
