#include "dictation/correction/ki_correction_rules/agreement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/utf.h"
#include "rule_edit_print.h"

namespace quorvel::ki_correction_rules {
namespace {

// The one expected edit covers the word at `start`; an empty replacement
// expects none.
struct AgreementCase {
  std::u32string text;
  std::size_t start;
  std::u32string replacement;
};

TEST(AgreementRule, Candidates) {
  const std::vector<AgreementCase> cases = {
      {U"ich habe ein Fehler.", 9, U"einen"},
      {U"ich habe einen Fehler.", 0, U""},
      {U"ich habe kein Fehler.", 0, U""},
      {U"ich habe keinen Fehler.", 0, U""},
      {U"ich habe kein Test.", 9, U"keinen"},
      {U"ich habe einen Dokument.", 9, U"ein"},
      {U"ich habe einen neuen Dokument.", 0, U""},
      {U"ich habe ein neuen Test.", 9, U"einen"},
      {U"ich habe Ein Test.", 9, U"einen"},
      {U"ich habe ein Test über", 0, U""},
      {U"für ein Test", 4, U"einen"},
      {U"ohne so ein Test", 8, U"einen"},
      {U"mit ein Test", 0, U""},
      {U"er hat jetzt ein Plan und", 13, U"einen"},
      {U"du hat ein Plan", 0, U""},
      {U"die Nutzer haben ein Bericht.", 17, U"einen"},
      {U"für die Nutzer haben ein Bericht.", 0, U""},
      {U"warum haben Nutzer kein Test", 19, U"keinen"},
      {U"ich habe ein Fehler. Der Status ist rot.", 0, U""},
      {U"Die Datei heißt so, ich habe ein Fehler.", 0, U""},
      {U"ich habe zwei Modell.", 14, U"Modelle"},
      {U"ich habe 3 Update.", 11, U"Updates"},
      {U"ich habe 1 Update.", 0, U""},
      {U"ich habe 1.5 Design", 0, U""},
      {U"ich habe -3 Design", 0, U""},
      {U"ich habe nicht drei, sondern zwei Modell.", 34, U"Modelle"},
      {U"Zwei Modell fehlen noch.", 5, U"Modelle"},
      {U"Mach zwei Design", 10, U"Designs"},
      {U"Im Ordner liegen zwei Modell.", 22, U"Modelle"},
      {U"der Preis für zwei Modell", 0, U""},
      {U"ich habe zwei Modellen", 0, U""},
      {U"ich habe zwei Modell-Varianten", 0, U""},
      {U"ich habe zwei modell", 0, U""},
      {U"wir vergleichen zwei neue Modell", 26, U"Modelle"},
  };
  for (const auto& c : cases) {
    const auto found = agreement_candidates(c.text, "de");
    if (c.replacement.empty()) {
      EXPECT_TRUE(found.empty()) << text::to_utf8(c.text);
      continue;
    }
    const std::size_t end = c.text.find_first_of(U" .", c.start);
    EXPECT_EQ(found, (RuleEdits{{c.start, end == std::u32string::npos ? c.text.size() : end, c.replacement}}))
        << text::to_utf8(c.text);
  }
  EXPECT_EQ(agreement_candidates(U"ich habe ein Fehler.", "de-CH").size(), 1u);
  EXPECT_TRUE(agreement_candidates(U"ich habe ein Fehler.", "en").empty());
}

TEST(AgreementRule, ArticleEditsComeBeforeCountEdits) {
  EXPECT_EQ(agreement_candidates(U"Mach zwei Design und ich habe ein Test.", "de"),
            (RuleEdits{{30, 33, U"einen"}, {10, 16, U"Designs"}}));
}

TEST(AgreementRule, MatchesTheExactSpanOnly) {
  const std::u32string text = U"ich habe ein Fehler.";
  EXPECT_TRUE(agreement_matches(text, 9, U"ein", U"einen", "de"));
  EXPECT_FALSE(agreement_matches(text, 9, U"ein ", U"einen ", "de"));
  EXPECT_FALSE(agreement_matches(text, 9, U"ein", U"eine", "de"));
  EXPECT_FALSE(agreement_matches(text, 8, U" ein", U" einen", "de"));
  EXPECT_FALSE(agreement_matches(text, 9, U"ein", U"einen", "en"));
  EXPECT_TRUE(agreement_matches(U"ich habe zwei Modell.", 14, U"Modell", U"Modelle", "de"));
}

}  // namespace
}  // namespace quorvel::ki_correction_rules
