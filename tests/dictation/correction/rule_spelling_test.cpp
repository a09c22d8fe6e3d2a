#include "dictation/correction/ki_correction_rules/spelling.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/utf.h"
#include "rule_edit_print.h"

namespace quorvel::ki_correction_rules {
namespace {

// The one replacement the rule proposes for the text, or empty for none.
struct SpellingCase {
  std::u32string text;
  std::u32string replacement;
};

TEST(SpellingRule, Candidates) {
  const std::vector<SpellingCase> cases = {
      {U"Ich öffne das Dokumment.", U"Dokument"},
      {U"Ich öffne Das Dokumment.", U"Dokument"},
      {U"Ich öffne das neue Dokumment.", U"Dokument"},
      {U"das kleine neue alte Dokumment", U"Dokument"},
      {U"das sehr neue Dokumment", U""},
      {U"das wirklich neue Dokumment", U""},
      {U"das Neue Dokumment", U""},
      {U"der Dokumment", U""},
      {U"der Benachrichtung", U"Benachrichtigung"},
      {U"Dokumment ist fertig.", U""},
      {U"das, Dokumment", U""},
      {U"das dokumment", U""},
      {U"das Dokumment.txt", U""},
      {U"das Dokumment-Archiv", U""},
      {U"das Dokumment/alt", U""},
      {U"das /Dokumment", U""},
      {U"das Dokumment2", U""},
      {U"Ich habe den Fehler gefundne.", U"gefunden"},
      {U"Ich habe den Fehler gefundne und behoben.", U""},
      {U"Den Fehler gefundne.", U""},
      {U"Ich weiß, dass ich den Fehler gefundne habe.", U"gefunden"},
      {U"Ich weiß, dass er den Fehler gefundne habe.", U""},
      {U"Ich habe, was ich gestern gefundne.", U""},
      {U"Das ist das Dokument, dass ich beachten muss.", U"das"},
      {U"Das ist das Dokument, DASS ich beachten muss.", U"das"},
      {U"Das ist das Dokument, dass wir beachten muss.", U""},
      {U"Das ist das Dokument, dass ich beachten muss und mehr.", U""},
      {U"Das Modell soll nicht haluzinieren.", U"halluzinieren"},
      {U"Es darf niemals haluzinieren!", U"halluzinieren"},
      {U"haluzinieren ist schlecht", U""},
      {U"nicht Haluzinieren", U""},
      {U"Die Datei heißt so. Ich öffne das Dokumment.", U""},
      {U"Auf dem Schild steht Ausgang. Ich öffne das Dokumment.", U""},
  };
  for (const auto& c : cases) {
    const auto found = candidates(c.text, "de");
    if (c.replacement.empty()) {
      EXPECT_TRUE(found.empty()) << text::to_utf8(c.text);
    } else {
      ASSERT_EQ(found.size(), 1u) << text::to_utf8(c.text);
      EXPECT_EQ(found[0].replacement, c.replacement) << text::to_utf8(c.text);
    }
  }
  EXPECT_EQ(candidates(U"Ich öffne das Dokumment.", "de"), (RuleEdits{{14, 23, U"Dokument"}}));
  EXPECT_TRUE(candidates(U"Ich öffne das Dokumment.", "en").empty());
}

TEST(SpellingRule, SortedByStart) {
  EXPECT_EQ(candidates(U"Das Dokument, dass ich beachten muss, hat das Ergebniss nicht haluzinieren.", "de"),
            (RuleEdits{{46, 55, U"Ergebnis"}, {62, 74, U"halluzinieren"}}));
  EXPECT_EQ(candidates(U"Ich öffne das Dokumment, das Dokument, dass ich beachten muss.", "de"),
            (RuleEdits{{14, 23, U"Dokument"}, {39, 43, U"das"}}));
}

TEST(SpellingRule, MatchesWidensOnlyOverPunctuation) {
  const std::u32string text = U"das Dokumment, oder";
  struct Case {
    std::size_t start;
    std::u32string source;
    std::u32string replacement;
    bool matched;
  };
  const std::vector<Case> cases = {
      {4, U"Dokumment", U"Dokument", true},
      {4, U"Dokumment,", U"Dokument,", true},
      {3, U" Dokumment,", U" Dokument,", true},
      {4, U"Dokumment,", U"Dokument.", false},
      {0, U"das Dokumment", U"das Dokument", false},
      {4, U"Dokumment", U"Dokumente", false},
      {5, U"okumment", U"okument", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(matches(text, c.start, c.source, c.replacement, "de"), c.matched) << text::to_utf8(c.source);
  }
  EXPECT_FALSE(matches(text, 4, U"Dokumment", U"Dokument", "en"));
}

}  // namespace
}  // namespace quorvel::ki_correction_rules
