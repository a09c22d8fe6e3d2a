#include "dictation/correction/ki_correction_rules/clause_case.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/text/utf.h"

namespace quorvel::ki_correction_rules {
namespace {

struct FrameCase {
  std::u32string before;
  std::u32string word;
  std::u32string after;
  bool proven;
};

std::string shown(const FrameCase& c) { return text::to_utf8(c.before + U"[" + c.word + U"]" + c.after); }

TEST(ClauseCase, SubordinateParticiple) {
  struct Case {
    std::u32string before;
    std::u32string after;
    std::optional<bool> expected;
  };
  const std::u32string alles = U"Das ist alles, was ich gestern ";
  const std::vector<Case> cases = {
      {alles, U" habe.", true},
      {alles, U" hat.", false},
      {alles, U"", false},
      {alles, U" habe und", true},
      {alles, U" habe gesagt", false},
      {U"Ich habe es ", U" habe.", std::nullopt},
      {U"Er sagt, dass er den Text im Büro ", U" hat, und", true},
      {U"Er sagt, dass er Text im Büro ", U" hat, und", std::nullopt},
      {U"Der Baum, den ich im Garten ", U" habe", true},
      {U"Ich weiß, welche Datei ich ", U" habe", true},
      {U"Ich weiß, welche Datei sie ", U" haben", true},
  };
  for (const auto& c : cases) EXPECT_EQ(_subordinate_participle(c.before, c.after), c.expected) << text::to_utf8(c.before + U"|" + c.after);
}

TEST(ClauseCase, LocativeClause) {
  const std::u32string before = U"Ich weiß, weil es da ";
  const std::vector<FrameCase> cases = {
      {before, U"Unten", U" ein großer Teil ist.", true},
      {before, U"Unten", U" eine große Linie ist", true},
      {before, U"Unten", U" eine großer Linie ist", false},
      {before, U"Unten", U" meine Fenster ist", false},
      {before, U"Unten", U" ein Linie ist", false},
      {before, U"Unten", U" mein Garten wird", true},
      {before, U"Unten", U" ein kleines Feld war.", true},
      {before, U"Unten", U" ein Haus ist", false},
      {U"Ich weiß, dass ", U"Unten", U" ein Teil ist", false},
      {before, U"Oben", U" ein Teil ist am Schild", false},
  };
  for (const auto& c : cases) EXPECT_EQ(_locative_clause_case(c.before + c.word + c.after, c.before, c.after), c.proven) << shown(c);
}

TEST(ClauseCase, CopularAdverb) {
  const std::vector<FrameCase> cases = {
      {U"wenn ihr ", U"Dort", U" seid", true},
      {U"wenn es ", U"Jetzt", U" da ist", true},
      {U"dass es ", U"Jetzt", U" gut ist", true},
      {U"dass es ", U"Jetzt", U" ist", false},
      {U"weil das ", U"Draußen", U" ist", true},
      {U"wenn ihr ", U"Dort", U" ist", false},
      {U"wenn ihr ", U"Dort", U" seid", true},
      {U"dass ich ", U"Jetzt", U" gut bin", true},
      {U"dass ich ", U"Jetzt", U" gut ist", false},
  };
  for (const auto& c : cases) EXPECT_EQ(_copular_adverb_case(c.before + c.word + c.after, c.before, c.after, c.word), c.proven) << shown(c);
  EXPECT_FALSE(_copular_adverb_case(U"Status: wenn ihr Dort seid", U"Status: wenn ihr ", U" seid", U"Dort"));
}

TEST(ClauseCase, BeiPreposition) {
  struct Case {
    std::u32string before;
    std::u32string after;
    std::u32string previous;
    bool proven;
  };
  const std::vector<Case> cases = {
      {U"Ich bleibe ", U" meinem alten Plan.", U"bleibe", true},
      {U"Das funktioniert nicht, ", U" mir.", U"nicht", true},
      {U"Das passiert nicht ", U" dir", U"nicht", true},
      {U"Gut, ", U" mir ist alles vorbereitet.", U"gut", true},
      {U"Gut ", U" mir ist alles vorbereitet.", U"gut", false},
      {U"Ja, ", U" mir spreche ich.", U"ja", true},
      {U"Ja, ", U" mir stehen sie.", U"ja", false},
      {U"Ja, ", U" mir bleibt es stehen.", U"ja", true},
      {U"Ja, ", U" mir spricht er liegen.", U"ja", false},
      {U"Ja, ", U" mir spricht ich.", U"ja", false},
      {U"Ja, ", U" Meinem Plan ist alles vorbereitet.", U"ja", true},
      {U"Ja, ", U" meinem plan ist alles vorbereitet.", U"ja", false},
      {U"Ich bleibe ", U" dem Plan zuliebe.", U"bleibe", false},
      {U"Ich bleibe ", U" meinem alten Plan.", U"herrn", false},
      {U"Ich bleibe ", U" Mir.", U"bleibe", false},
  };
  for (const auto& c : cases) EXPECT_EQ(_bei_preposition_case(c.before, c.after, c.previous), c.proven) << text::to_utf8(c.before + U"Bei" + c.after);
}

TEST(ClauseCase, ComposedQualities) {
  EXPECT_EQ(PREDICATE_QUALITIES(),
            U"(?:bereit|besser|breit|falsch|fertig|frei|geschlossen|glatt|groß|gut|hoch|klar|klein|kurz|lang|langsam|"
            U"leer|möglich|offen|richtig|schlecht|schlechter|schnell|sichtbar|unmöglich|unsichtbar|verfügbar|voll|"
            U"vollständig|wichtig|genauer|ungenauer|komisch)");
  EXPECT_TRUE(LOCATIVE_ADVERBS().contains(U"draussen"));
  EXPECT_FALSE(LOCATIVE_ADVERBS().contains(U"draußen"));
}

}  // namespace
}  // namespace quorvel::ki_correction_rules
