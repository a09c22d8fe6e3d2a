#include "dictation/correction/ki_correction_rules/punctuation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/utf.h"
#include "rule_edit_print.h"

namespace quorvel::ki_correction_rules {
namespace {

struct CandidateCase {
  std::u32string text;
  RuleEdits expected;
};

TEST(PunctuationRules, Candidates) {
  const std::vector<CandidateCase> cases = {
      {U"Die Datei so wie sie ist gefällt mir.", {{4, 24, U"Datei, so wie sie ist,"}}},
      {U"Die Datei, so wie sie ist gefällt mir.", {{22, 25, U"ist,"}}},
      {U"Die Datei so wie sie ist.", {{4, 9, U"Datei,"}}},
      {U"Die Datei so wie sie ist", {{4, 9, U"Datei,"}, {23, 24, U"t."}}},
      {U"Das Modell so wie es jetzt ist passt", {{4, 30, U"Modell, so wie es jetzt ist,"}, {35, 36, U"t."}}},
      {U"Die Datei, so wie sie ist, gefällt mir.", {}},
      {U"Der Datei so wie sie ist gefällt mir.", {}},
      {U"Die Datei so wie er ist gefällt mir.", {}},
      {U"Die Datei so wie sie gefällt mir.", {}},
      {U"Ich mag die Datei so wie sie ist gefällt", {}},
      {U"Die Datei heißt so wie sie ist gefällt mir.", {}},
      {U"Die Datei so\nwie sie ist gefällt mir.", {}},
      {U"Die Dateien so wie sie sind gefallen mir.", {{4, 27, U"Dateien, so wie sie sind,"}}},
      {U"Die Dateien so wie sie ist gefallen mir.", {}},
      {U"Der Schrank bleibt, so wie er ist stehen.", {{30, 33, U"ist,"}}},
      {U"Der Schrank bleibt so, wie er ist stehen.", {{30, 33, U"ist,"}}},
      {U"Der Schrank bleibt so wie er ist stehen.", {}},
      {U"Der Schrank bleibt, so wie Er ist stehen.", {}},
      {U"Der Schrank bleibt, so wie er ist, stehen.", {}},
      {U"Die Kinder bleiben, so wie sie sind im Garten sitzen.", {{31, 35, U"sind,"}}},
      {U"Das ist gut", {{10, 11, U"t."}}},
      {U"Das ist gut  ", {{10, 11, U"t."}}},
      {U"Das ist ein sehr schönes und großes Haus", {{39, 40, U"s."}}},
      {U"Das ist ein sehr schönes und großes altes Haus", {}},
      {U"Das ist gut.", {}},
      {U"Das ist", {}},
      {U"Das ist gut und", {}},
      {U"Das ist gut oder", {}},
      {U"Was ist das", {}},
      {U"Heute ist gut", {}},
      {U"Ich habe Hunger", {}},
      {U"Das ist Version 2", {}},
      {U"Das ist gut, wirklich", {}},
      {U"Das ist ein Weg/Pfad", {}},
      {U"Das ist\ngut", {}},
      {U"Das ist „gut", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(basic_punctuation_candidates(c.text, "de"), c.expected) << text::to_utf8(c.text);
  EXPECT_TRUE(basic_punctuation_candidates(U"Die Datei so wie sie ist", "en").empty());
  EXPECT_TRUE(basic_punctuation_candidates(U"Das ist gut", "").empty());
}

TEST(PunctuationRules, UnfinishedClause) {
  for (const std::u32string text : {U"Ich gehe und", U"Ich gehe UND  ", U"Ich komme, weil", U"weil"}) {
    EXPECT_TRUE(german_ends_with_unfinished_clause(text, "de")) << text::to_utf8(text);
  }
  EXPECT_FALSE(german_ends_with_unfinished_clause(U"Ich gehe und.", "de"));
  EXPECT_FALSE(german_ends_with_unfinished_clause(U"Ich gehe Hund", "de"));
  EXPECT_FALSE(german_ends_with_unfinished_clause(U"Ich gehe und", "en-US"));
}

}  // namespace
}  // namespace quorvel::ki_correction_rules
