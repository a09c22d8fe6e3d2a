#include "dictation/correction/ki_dictation_corrector/review.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/text/utf.h"

namespace quorvel::ki_dictation_corrector {
namespace {

TEST(ReviewableSuggestions, OneCharacterApart) {
  struct Case {
    std::u32string source;
    std::u32string replacement;
    bool close;
  };
  const std::vector<Case> cases = {
      {U"Intervall", U"Interval", true}, {U"Kalendar", U"Kalender", true}, {U"Adresse", U"Adrsese", true},
      {U"Kalendar", U"Kalendre", false}, {U"Haus", U"HAUS", true},         {U"Haus", U"Hausen", false},
      {U"abc", U"xabc", true},           {U"abc", U"abcx", true},          {U"abcd", U"badc", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(_one_character_spelling_change(c.source, c.replacement), c.close) << text::to_utf8(c.replacement);
  }
}

TEST(ReviewableSuggestions, WordSpan) {
  EXPECT_EQ(_punctuated_word_span(U"„Wort“,"), (Span{1, 5}));
  EXPECT_EQ(_punctuated_word_span(U"Wort-"), (Span{0, 4}));
  for (const std::u32string text : {U"+Wort", U"...", U"", U"zwei Worte"}) {
    EXPECT_FALSE(_punctuated_word_span(text)) << text::to_utf8(text);
  }
}

struct WordCase {
  const char* why;
  std::u32string segment;
  std::u32string source;  // its last occurrence in the segment is edited
  std::u32string replacement;
  bool offered;
  bool contextual = false;
};

TEST(ReviewableSuggestions, WordEdits) {
  const ConfirmedSpellings spellings{{U"web seite", U"Webseite"}};
  const std::vector<WordCase> cases = {
      {"one deletion", U"Das Intervall ist kurz", U"Intervall", U"Interval", true},
      {"two changes", U"Der Kalendar ist voll", U"Kalendar", U"Kalendre", false},
      {"two changes, contextual", U"Der Kalendar ist voll", U"Kalendar", U"Kalendre", true, true},
      {"sentence start", U"Projekt läuft", U"Projekt", U"projekt", false},
      {"after white space only", U"  Projekt läuft", U"Projekt", U"projekt", false},
      {"case later in the segment", U"Das Projekt läuft", U"Projekt", U"projekt", true},
      {"sharp s", U"Ich weiß, dass es geht", U"dass", U"daß", false},
      {"sharp s, capital", U"Die Strasse ist lang", U"Strasse", U"Straße", false},
      {"too short", U"Es ist ab da", U"ab", U"an", false},
      {"brackets kept", U"Die (Adrese) fehlt", U"(Adrese)", U"(Adresse)", true},
      {"brackets dropped", U"Die (Adrese) fehlt", U"(Adrese)", U"Adresse", false},
      {"common words trimmed", U"Ich sehe die Adrese hier", U"die Adrese hier", U"die Adresse hier", true},
      {"two words", U"Die Adrese Kalendar fehlt", U"Adrese Kalendar", U"Adresse Kalender", false},
      {"digit", U"Das Kontoo fehlt", U"Kontoo", U"Konto7", false},
      {"negation", U"Das ist nich gut", U"nich", U"nicht", false},
      {"attested word, contextual", U"Der Hook ist da, die Hucke auch", U"Hucke", U"Hook", true, true},
      {"unattested word, contextual", U"Die Hucke auch", U"Hucke", U"Hook", false, true},
      {"attested word, not contextual", U"Der Hook ist da, die Hucke auch", U"Hucke", U"Hook", false},
      {"condition", U"Gut, wenn die Adrese stimmt", U"Adrese", U"Adresse", false},
      {"case only in a condition", U"Gut, wenn die Adrese stimmt", U"Adrese", U"ADRESE", true},
      {"written form", U"Die Webseite ist neu", U"Webseite", U"Webseiten", false},
      {"inside a quotation", U"Er sagte „die Adrese“ laut", U"Adrese", U"Adresse", false},
      {"named", U"Die Datei heißt Adrese", U"Adrese", U"Adresse", false},
      {"inside a longer word", U"Die Adresebuch ist da", U"Adrese", U"Adresse", false},
  };
  for (const auto& c : cases) {
    const std::size_t start = c.segment.rfind(c.source);
    ASSERT_NE(start, std::u32string::npos) << c.why;
    EXPECT_EQ(_reviewable_word_edit(c.segment, start, c.source, c.replacement, spellings,
                                    {.context = c.segment, .context_start = start}, c.contextual),
              c.offered)
        << c.why;
  }
}

TEST(ReviewableSuggestions, CaseEditsJudgeEachWord) {
  const auto offered = [](std::u32string_view segment, std::u32string_view source, std::u32string_view replacement) {
    const std::size_t start = segment.find(source);
    return _reviewable_case_edit(segment, start, source, replacement, {},
                                 {.context = segment, .context_start = start});
  };
  EXPECT_TRUE(offered(U"Ich mag die neue datei sehr", U"neue datei", U"Neue Datei"));
  EXPECT_FALSE(offered(U"Ich mag die Neue Datei sehr", U"Neue Datei", U"Neue Datei"));
  EXPECT_FALSE(offered(U"Ich mag die Neue Datei sehr", U"Neue Datei", U"NeueDatei"));
  EXPECT_FALSE(offered(U"Da kam er", U"Da kam", U"da kam"));
  EXPECT_FALSE(_reviewable_case_edit(U"die neue datei", 4, U"neue", U"Neue", {}, {}));
}

}  // namespace
}  // namespace quorvel::ki_dictation_corrector
