#include "platform/utf16.h"

#include <gtest/gtest.h>

#include "core/text/utf.h"

namespace quorvel::platform {
namespace {

TEST(Utf16, RoundTripsEveryPlaneAndReplacesBadSequences) {
  EXPECT_EQ(to_utf16("Größe 😀"), u"Größe 😀");
  EXPECT_EQ(to_utf8(u"Größe 😀"), "Größe 😀");
  // One U+FFFD per maximal bad subpart, exactly as the text kernel decodes,
  // so unit counts on broken text agree with the kernel's characters.
  const std::pair<std::string, std::u16string> bad[] = {
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                  // overlong "/"
      {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},          // overlong "/", three bytes
      {"\xF0\x80\x80\xAF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // overlong "/", four bytes
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},          // a surrogate encoded in UTF-8
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
      {"a\xFF" "b", u"a\uFFFDb"},                       // a stray byte
      {"\xE2\x82", u"\uFFFD"},                         // cut short
      {"\xE2\x82" "a\xF0\x9F\x98", u"\uFFFDa\uFFFD"},      // cut short twice
  };
  for (const auto& [bytes, expected] : bad) {
    EXPECT_EQ(to_utf16(bytes), expected);
    EXPECT_EQ(text::from_utf8(bytes).size(), expected.size());
  }
  EXPECT_EQ(to_utf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");  // lone surrogate
}

}  // namespace
}  // namespace quorvel::platform
