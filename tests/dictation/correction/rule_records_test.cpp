#include "dictation/correction/ki_correction_rules/records.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "core/text/utf.h"

namespace quorvel::ki_correction_rules {
namespace {

TEST(RuleRecords, LanguageTags) {
  for (const char* tag : {"de", "DE", "de-DE", "de_AT", "De-ch"}) EXPECT_TRUE(german(tag)) << tag;
  for (const char* tag : {"deu", "de-", "de-D", "de-DEU", "de-DE-1996", "en", "en-DE", "", "de-D1", "de-ÄÖ"}) {
    EXPECT_FALSE(german(tag)) << tag;
  }
}

TEST(RuleRecords, EditsAreValues) {
  const RuleEdit edit{3, 12, U"Dokument"};
  EXPECT_EQ(edit, (RuleEdit{3, 12, U"Dokument"}));
  EXPECT_NE(edit, (RuleEdit{3, 12, U"dokument"}));
  const std::unordered_set<RuleEdit, RuleEditHash> set{edit, {3, 12, U"Dokument"}, {3, 11, U"Dokument"}};
  EXPECT_EQ(set.size(), 2u);
}

TEST(RuleRecords, ComposedPiecesReadAsWritten) {
  EXPECT_EQ(NOMINAL_PREFIX(),
            U"\\b(?i:am|ans|beim|das|dein|deine|dem|den|der|des|die|diese|dieser|dieses|ein|eine|einem|einen|einer|"
            U"eines|etwas|euer|eure|gewisse|ihr|ihre|im|ins|kein|keine|keinem|keinen|keiner|keines|mein|meine|meinem|"
            U"meinen|meiner|meines|nichts|sein|seine|unser|unsere|vom|zum|zur)\\s+(?:(?:wirklich|sehr|ganz|ziemlich|"
            U"besonders|relativ)\\s+)?(?:[a-zäöüß]+(?:e|en|em|er|es)\\s+){0,3}");
}

struct SearchCase {
  const text::Regex& pattern;
  std::u32string text;
  bool found;
};

TEST(RuleRecords, SharedPatterns) {
  const std::vector<SearchCase> cases = {
      {FINITE_OBJECT_END(), U" neuen Bericht.", true},
      {FINITE_OBJECT_END(), U" Fehler und", true},
      {FINITE_OBJECT_END(), U" Bericht", true},
      {FINITE_OBJECT_END(), U" Bericht über", false},
      {FINITE_OBJECT_END(), U" bericht.", false},
      {ARTICLE_LITERAL_CONTEXT(), U"die Überschrift", true},
      {ARTICLE_LITERAL_CONTEXT(), U"STATUS", true},
      {ARTICLE_LITERAL_CONTEXT(), U"Statusmeldung", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.pattern.search(c.text).has_value(), c.found) << text::to_utf8(c.text);
}

TEST(RuleRecords, CompoundAfterAWord) {
  const std::u32string word = U"Dokumment";
  for (const std::u32string after : {U".txt", U"-Liste", U"_alt", U"/neu", U"@"}) {
    EXPECT_TRUE(FILE_OR_COMPOUND().match(word + after, word.size())) << text::to_utf8(after);
  }
  for (const std::u32string after : {U".", U". Dann"}) {
    EXPECT_FALSE(FILE_OR_COMPOUND().match(word + after, word.size())) << text::to_utf8(after);
  }
}

TEST(RuleRecords, NounBeforeAWord) {
  const auto before = NOUN_CONTEXT().search(U"Ich öffne das ");
  ASSERT_TRUE(before);
  EXPECT_EQ(before->str(1), U"das");
  EXPECT_FALSE(NOUN_CONTEXT().search(U"Ich öffne das, "));
}

// Searching only the last runs before a word finds what a search of the
// whole text before it finds, for every word of a text.
TEST(RuleRecords, TailSearchAgreesWithAFullSearch) {
  const text::Regex nominal(text::perl_pattern(NOMINAL_PREFIX() + U"$"));
  const std::u32string text =
      U"Ich sehe das sehr kleine neue alte Haus und die Datei, dann\n ein  großes\tBild -die Welt "
      U"mein wirklich gutes schönes Modell. Das Ende";
  for (std::size_t end = 0; end <= text.size(); ++end) {
    const std::u32string_view before = std::u32string_view(text).substr(0, end);
    EXPECT_EQ(search_before(nominal, before, NOMINAL_RUNS).has_value(), nominal.search(before).has_value()) << end;
    const auto full = NOUN_CONTEXT().search(before);
    const auto tail = search_before(NOUN_CONTEXT(), before, 1);
    ASSERT_EQ(tail.has_value(), full.has_value()) << end;
    if (full) {
      EXPECT_EQ(tail->str(1), full->str(1)) << end;
    }
  }
}

}  // namespace
}  // namespace quorvel::ki_correction_rules
