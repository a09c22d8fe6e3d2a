#include "dictation/correction/ki_correction_rules/case_candidates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/utf.h"
#include "rule_edit_print.h"

namespace quorvel::ki_correction_rules {
namespace {

struct CaseCase {
  std::u32string text;
  RuleEdits expected;
};

TEST(CaseRule, Candidates) {
  const std::vector<CaseCase> cases = {
      {U"das geht", {{0, 3, U"Das"}}},
      {U"Gut. aber jetzt", {{5, 9, U"Aber"}}},
      {U"Ja, das", {}},
      {U"wir Machen das", {{4, 10, U"machen"}}},
      {U"Er Will das", {{3, 7, U"will"}}},
      {U"ich Machst", {}},
      {U"dann Macht er das", {{5, 10, U"macht"}}},
      {U"dann\nMacht er das", {}},
      {U"dann Macht das", {}},
      {U"außerdem Gehen wir", {{9, 14, U"gehen"}}},
      {U"AUSSERDEM Gehen wir", {{10, 15, U"gehen"}}},
      {U"Ich glaube, Dass er kommt", {{12, 16, U"dass"}}},
      {U"Ich glaube, Dass morgen", {}},
      {U"das modell.json", {{0, 3, U"Das"}}},
      {U"siehe /modell", {}},
      {U"das problem", {{0, 3, U"Das"}, {4, 11, U"Problem"}}},
      {U"Ein sehr kleines problem", {{17, 24, U"Problem"}}},
      {U"Das Problem und die probleme", {}},
      {U"Ich gehe Und du bleibst.", {{9, 12, U"und"}}},
      {U"Die Datei heißt so, wir Machen das", {}},
      {U"Auf dem Schild steht Ausgang, wir Machen das", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(basic_case_candidates(c.text, "de"), c.expected) << text::to_utf8(c.text);
  for (const char* tag : {"DE", "de-AT", "de_ch"}) EXPECT_EQ(basic_case_candidates(U"das geht", tag).size(), 1u) << tag;
  for (const char* tag : {"deu", "en", "de-", ""}) EXPECT_TRUE(basic_case_candidates(U"das geht", tag).empty()) << tag;
}

TEST(CaseRule, MatchesOneWordOnly) {
  const std::u32string text = U"wir Machen das";
  EXPECT_TRUE(basic_case_matches(text, 4, U"Machen", U"machen", "de"));
  EXPECT_TRUE(basic_case_matches(text, 4, U"Machen ", U"machen ", "de"));
  EXPECT_FALSE(basic_case_matches(text, 4, U"Machen das", U"machen das", "de"));
  EXPECT_FALSE(basic_case_matches(text, 4, U"Machen", U"macht", "de"));
  EXPECT_FALSE(basic_case_matches(text, 4, U"Machen", U"machen", "en"));
}

}  // namespace
}  // namespace quorvel::ki_correction_rules
