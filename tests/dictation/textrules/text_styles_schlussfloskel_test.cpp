#include <gtest/gtest.h>

#include "dictation/textrules/text_styles.h"

namespace quorvel::text_styles {
namespace {

TEST(ClosingPhrases, OnlyUnmistakablePhrasesAfterTheFirstSegment) {
  const std::pair<std::u32string, std::u32string> cases[] = {
      {U"Das ist gut. Danke fürs Zuschauen!", U"Das ist gut."},
      {U"Danke fürs Zuschauen.", U"Danke fürs Zuschauen."},
      {U"Das war's. Danke fürs Zuschauen.", U"Das war's."},
      {U"Gut. Untertitel im Auftrag des ZDF, 2021. Thanks for watching.", U"Gut."},
      {U"Gut. Untertitelung", U"Gut. Untertitelung"},
      {U"Gut. Thanks for watching and see you.", U"Gut. Thanks for watching and see you."},
      {U"Hallo. Thanks for watching. ", U"Hallo."},
      {U"Hallo. Schön. ", U"Hallo. Schön. "},
      {U"- . Thanks for watching.", U""},
      {U"Hallo thanks for watching", U"Hallo thanks for watching"},
      {U"Gut. Thanks for watching", U"Gut."},
      {U"Gut. THANKS FOR WATCHING!!!", U"Gut."},
      {U"Gut. Untertitel von Max Muster", U"Gut."},
      {U"Gut. Untertitel von Amara.org", U"Gut. Untertitel von Amara.org"},  // the dot ends a segment
      {U"Vielen Dank. Danke.", U"Vielen Dank. Danke."},
      {U"", U""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(_ohne_schlussfloskel(in), out);
}

TEST(ClosingPhrases, ComparisonFormAndSegments) {
  EXPECT_EQ(_norm(U"  Don't forget — to SUBSCRIBE! "), U"dont forget to subscribe");
  EXPECT_EQ(_norm(U"Grüße, Straße`s"), U"gruesse strasses");
  EXPECT_EQ(_norm(U"😀 ..."), U"");
  EXPECT_EQ(_segmente(U"A?!\" B… C"), (std::vector<std::u32string>{U"A?!\" ", U"B… ", U"C"}));
  EXPECT_TRUE(_segmente(U"").empty());
}

}  // namespace
}  // namespace quorvel::text_styles
