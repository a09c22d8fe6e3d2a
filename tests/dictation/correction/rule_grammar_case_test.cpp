#include "dictation/correction/ki_correction_rules/grammar_case.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/chars.h"
#include "core/text/utf.h"
#include "dictation/correction/ki_correction_rules/grammar_vocabulary.h"
#include "dictation/correction/ki_correction_rules/records.h"

namespace quorvel::ki_correction_rules {
namespace {

struct GrammarCase {
  std::u32string text;
  std::u32string word;      // its first occurrence is examined
  std::u32string expected;  // empty: nothing
};

// The word before, as the case rule hands it over.
std::u32string previous_word(std::u32string_view before) {
  const auto m = NOUN_CONTEXT().search(before);
  return m ? text::fold(m->str(1)) : std::u32string();
}

TEST(GrammarCaseRule, Examples) {
  const std::vector<GrammarCase> cases = {
      {U"Ich habe das Dokument Gespeichert.", U"Gespeichert", U"gespeichert"},
      {U"Ich habe das Dokument Gespeichert und", U"Gespeichert", U""},
      {U"Das ist alles, was ich Geändert habe.", U"Geändert", U"geändert"},
      {U"Das ist alles, was ich Geändert hat.", U"Geändert", U""},
      {U"Die Leute Haben keine Zeit.", U"Haben", U"haben"},
      {U"Die Leute Haben eine Zeit.", U"Haben", U""},
      {U"Du hast Jetzt einen Text.", U"Jetzt", U"jetzt"},
      {U"Du hast Jetzt eine Datei.", U"Jetzt", U""},
      {U"Ich weiß, weil es da Unten ein großer Teil ist.", U"Unten", U"unten"},
      {U"Ich weiß, weil es da Unten eine großer Linie ist.", U"Unten", U""},
      {U"Ich weiß, wenn ihr Dort seid, passt es.", U"Dort", U"dort"},
      {U"Ich sehe die Immer gleiche Datei.", U"Immer", U""},
      {U"Ich sehe die Datei und Dort ist es.", U"Dort", U""},
      {U"Hallo Welt", U"Welt", U""},
      {U"Und du bleibst.", U"Und", U""},
      {U"Ich gehe. Und du bleibst.", U"Und", U""},
      {U"Ich gehe heute, Bei mir ist alles vorbereitet.", U"Bei", U"bei"},
      {U"Das funktioniert nicht, Bei mir.", U"Bei", U"bei"},
      {U"Ich komme, Wo ich wohne.", U"Wo", U"wo"},
      {U"Das ist es, Damit meine ich den Text.", U"Damit", U"damit"},
      {U"Ich glaube Sonst nicht.", U"Sonst", U"sonst"},
      {U"Ich meine Sonst nicht.", U"Sonst", U""},
      {U"Ich gehe Sonst nach Hause.", U"Sonst", U"sonst"},
      {U"Das ist so Basic.", U"Basic", U"basic"},
      {U"Der Text ist so Basic.", U"Basic", U"basic"},
      {U"Der Titel ist so Basic.", U"Basic", U""},
      {U"Also bitte Mach das Fenster zu.", U"Mach", U"mach"},
      {U"Bitte, jetzt, Schau mal nach dem Dokument.", U"Schau", U"schau"},
      {U"Wenn es Jetzt gut ist, passt es.", U"Jetzt", U"jetzt"},
      {U"Ich komme Morgen an.", U"Morgen", U"morgen"},
      {U"Wir müssen Einfach weiterarbeiten.", U"Einfach", U"einfach"},
      {U"Ich gehe mit Den Kindern.", U"Den", U"den"},
      {U"Ich hoffe, dass Die Datei gut ist.", U"Die", U"die"},
      {U"Ich hoffe, dass Der Datei gut ist.", U"Der", U""},
      {U"Ich sehe Die Datei.", U"Die", U""},
      {U"Das ist Ein Problem.", U"Ein", U"ein"},
      {U"Ich will es Im Vollbild.", U"Im", U"im"},
      {U"Er braucht Keine Idee.", U"Keine", U"keine"},
      {U"Das geht halt Nicht mehr.", U"Nicht", U"nicht"},
      {U"Das soll nicht mehr Passieren.", U"Passieren", U"passieren"},
      {U"Ich habe es jetzt Beschrieben.", U"Beschrieben", U"beschrieben"},
      {U"Die Datei wird sofort Zurückgesetzt.", U"Zurückgesetzt", U"zurückgesetzt"},
      {U"Ich hoffe, dass der Text Erscheint.", U"Erscheint", U"erscheint"},
      {U"Ich gehe Und du bleibst.", U"Und", U"und"},
      {U"Ich nehme Milch Beziehungsweise Tee.", U"Beziehungsweise", U"beziehungsweise"},
      {U"Das bleibt So schnell.", U"So", U"so"},
      {U"Das kostet Wenig Zeit.", U"Wenig", U"wenig"},
      {U"Ich bin Dort.", U"Dort", U""},
      {U"Das ist Gleich gut.", U"Gleich", U"gleich"},
      {U"Wenn das passiert, Dann soll ich gehen.", U"Dann", U"dann"},
      {U"Ich mache es Dann.", U"Dann", U""},
      {U"Ich habe Drei neue Dateien.", U"Drei", U"drei"},
      {U"Das ist Drei.", U"Drei", U""},
      {U"Das ist sehr Komisches Zeug.", U"Komisches", U"komisches"},
      {U"Das ist ein Komisches Gefühl.", U"Komisches", U""},
      {U"Du musst Machen.", U"Machen", U"machen"},
      {U"Es wird jetzt im Fenster Gezeigt.", U"Gezeigt", U"gezeigt"},
  };
  for (const auto& c : cases) {
    const std::size_t start = c.text.find(c.word);
    ASSERT_NE(start, std::u32string::npos) << text::to_utf8(c.text);
    const auto result = _basic_grammar_case(c.text, {c.word, start, start + c.word.size()},
                                            previous_word(std::u32string_view(c.text).substr(0, start)));
    EXPECT_EQ(result.value_or(U""), c.expected) << text::to_utf8(c.text);
  }
}

TEST(GrammarCaseRule, VocabularyPatterns) {
  const auto& v = grammar_vocabulary();
  for (const std::u32string after : {U" weiterarbeiten.", U" zeigen"}) EXPECT_TRUE(v.modal_infinitives.fullmatch(after));
  for (const std::u32string after : {U" Weiterarbeiten.", U" zeigen lassen"}) EXPECT_FALSE(v.modal_infinitives.fullmatch(after));
  EXPECT_TRUE(v.article_clause_end.match(U" Datei gut ist"));
  EXPECT_FALSE(v.article_clause_end.match(U" datei gut ist"));
  EXPECT_FALSE(v.article_clause_end.match(U" Datei Gut ist"));
  EXPECT_EQ(v.article_clause_end.match(U" Datei wirklich gut ist,")->end(), 23u);
  for (const std::u32string after : {U" nicht.", U" halt nicht mehr!", U" nicht "}) EXPECT_TRUE(v.sonst_end.fullmatch(after));
  for (const std::u32string after : {U" Nicht", U" nicht so"}) EXPECT_FALSE(v.sonst_end.fullmatch(after));
  for (const std::u32string before : {U"Bitte ", U"also bitte ", U"Ich gehe, bitte, jetzt, ", U"bitte ganz kurz "}) {
    EXPECT_TRUE(v.please_context.search(before)) << text::to_utf8(before);
  }
  for (const std::u32string before : {U"Ich sage bitte ", U"bitte\njetzt "}) {
    EXPECT_FALSE(v.please_context.search(before)) << text::to_utf8(before);
  }
  EXPECT_FALSE(v.temporal_follower.match(U" Hier"));
}

}  // namespace
}  // namespace quorvel::ki_correction_rules
