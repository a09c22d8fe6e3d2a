#include "dictation/correction/ki_dictation_corrector/tokens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/utf.h"
#include "dictation/correction/ki_dictation_corrector/text_predicates.h"

namespace quorvel::ki_dictation_corrector {
namespace {

TEST(WordTokens, WordCharactersIncludeMarksAndNumbersOfEveryScript) {
  for (char32_t c : std::u32string(U"aßЖ中\u0663\u00b2\u00bd_\u0301")) {
    EXPECT_TRUE(_word_character(c)) << static_cast<unsigned>(c);
  }
  for (char32_t c : std::u32string(U"-' .€")) EXPECT_FALSE(_word_character(c)) << static_cast<unsigned>(c);
}

TEST(WordTokens, CombiningMarksNeverCutAWord) {
  const auto tokens = _word_tokens(U"e\u0301te\u0301 d'\u00e9t\u00e9");
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_EQ(tokens[0].size(), 5u);
  EXPECT_EQ(tokens[1], U"d");
  EXPECT_EQ(tokens[2], U"\u00e9t\u00e9");
  EXPECT_EQ(_word_tokens(U"नहीं, ठीक है"), (std::vector<std::u32string>{U"नहीं", U"ठीक", U"है"}));
  EXPECT_TRUE(_word_tokens(U"").empty());
  EXPECT_TRUE(_word_tokens(U"  , .").empty());
  EXPECT_EQ(_word_tokens(U"foo_bar42"), (std::vector<std::u32string>{U"foo_bar42"}));
}

TEST(WordTokens, PositionsFollowTheWordsNotTheSpacing) {
  const PunctuationPositions two{{U',', 2}};
  EXPECT_EQ(_comma_positions(U"Ja, gut"), two);
  EXPECT_EQ(_comma_positions(U"Ja ,gut"), two);
  EXPECT_EQ(_comma_positions(U"Ja,  gut"), two);
  EXPECT_EQ(_comma_positions(U"Jag, ut"), (PunctuationPositions{{U',', 3}}));
  const PunctuationPositions two_five{{U',', 2}, {U',', 5}};
  EXPECT_EQ(_comma_positions(U"Ja, gut, danke"), two_five);
  EXPECT_EQ(_comma_positions(U"Ja , gut ,danke"), two_five);
  EXPECT_EQ(_comma_positions(U"一、二，三"), (PunctuationPositions{{U'、', 1}, {U'，', 2}}));
  EXPECT_EQ(_punctuation_positions(U"Kommst du?", U"?"), (PunctuationPositions{{U'?', 8}}));
  EXPECT_EQ(_punctuation_positions(U"?ja", U"?"), (PunctuationPositions{{U'?', 0}}));
}

struct PredicateCase {
  std::u32string text;
  bool expected;
};

void expect_table(bool (*predicate)(std::u32string_view), const std::vector<PredicateCase>& cases) {
  for (const auto& c : cases) EXPECT_EQ(predicate(c.text), c.expected) << text::to_utf8(c.text);
}

TEST(TextPredicates, TechnicalContext) {
  expect_table(_technical_punctuation_context,
               {{U"siehe README.md", true},
                {U"C:\\Users\\x", true},
                {U"Das war gut. Dann", false},
                {U".hidden", false},
                {U"ok.", false},
                {U"Der Quellcode hier", true},
                {U"Quellcodes", false},
                {U"Sourcecode", false},
                {U"source \n code", true},
                {U"a?b:c", true},
                {U"a ? b : c", false},
                {U"Wert 3.5", true},
                {U"\u00f6.\u00fc", true},
                {U"e\u0301.x", true},
                {U"und/oder", true},
                {U"SQL-Abfrage", true},
                {U"www.beispiel", true},
                {U"HTTPS://x", true},
                {U"`x`", true},
                {U"[1]", true},
                {U"Was? Nein.", false},
                {U"ab:", false}});
}

TEST(TextPredicates, WordRun) {
  expect_table(_word_run, {{U"", false},
                           {U"___", false},
                           {U"\u0301", false},
                           {U"Haus", true},
                           {U"Haus-Tür", false},
                           {U"Haus!", false},
                           {U"Wort_2", true},
                           {U"e\u0301", true}});
}

TEST(TextPredicates, ProtectedMeaning) {
  expect_table(_contains_protected_meaning, {{U"kein Problem", true},
                                             {U"Keinesfalls", false},
                                             {U"nichts", false},
                                             {U"NICHT", true},
                                             {U"Ich habe 3 Äpfel", true},
                                             {U"x\u00b2", true},
                                             {U"\u0663", true},
                                             {U"\u00bd Liter", false},
                                             {U"三", false},
                                             {U"我不要", true},
                                             {U"今日は晴れ", false},
                                             {U"không", true},
                                             {U"kho\u0302ng", false},
                                             {U"아니요", false},
                                             {U"아니", true}});
  expect_table(_contains_unspaced_negation, {{U"我不知道", true}, {U"わからない", true}, {U"아니", false}});
}

TEST(TextPredicates, LatinLetterSkipsMarksInItsDirection) {
  EXPECT_TRUE(_latin_letter_at(U"e\u0301", 1, -1));
  EXPECT_FALSE(_latin_letter_at(U"\u0301a", 0, -1));
  EXPECT_TRUE(_latin_letter_at(U"\u0301a", 0, 1));
  EXPECT_FALSE(_latin_letter_at(U"ab", 2, -1));
  EXPECT_FALSE(_latin_letter_at(U"ab", -1, 1));
  for (char32_t c : std::u32string(U"ßſＡ")) EXPECT_TRUE(_latin_letter_at(std::u32string(1, c), 0, 1));
  for (char32_t c : std::u32string(U"яªʼ")) EXPECT_FALSE(_latin_letter_at(std::u32string(1, c), 0, 1));
}

TEST(TextPredicates, ProductiveApostrophe) {
  expect_table(_productive_latin_apostrophe, {{U"'tis", false},
                                              {U"l'1a", false},
                                              {U"д'ело", false},
                                              {U"l'\u0301a", false},
                                              {U"e\u0301'x", false},
                                              {U"l'homme", true},
                                              {U"l'Homme", false},
                                              {U"J'AI", false},
                                              {U"don't", true},
                                              {U"Can't", true},
                                              {U"auf's", true},
                                              {U"Über's", true},
                                              {U"auf'S", false},
                                              {U"it's", true},
                                              {U"I'm", true},
                                              {U"rock'n'roll", true},
                                              {U"Rock'N'Roll", true},
                                              {U"Rock'n'", false},
                                              {U"o'clock", false},
                                              {U"don't3", false},
                                              {U"gonna", false},
                                              {U"привет'ы", false}});
}

TEST(TextPredicates, WholeWordsNeverCutASpacedWord) {
  struct Case {
    std::u32string text;
    std::u32string phrase;
    std::vector<Span> expected;
  };
  const std::vector<Case> cases = {
      {U"Haus Hausboot", U"Haus", {{0, 4}}},
      {U"das das", U"das", {{0, 3}, {4, 7}}},
      {U"aaa", U"aa", {}},
      {U"baaa aa", U"aa", {{5, 7}}},
      {U"東京都", U"京", {{1, 2}}},
      {U"Tokyo京", U"京", {}},
      {U"Das das", U"das", {{4, 7}}},
      {U"x_a a", U"a", {{4, 5}}},
  };
  for (const auto& c : cases) EXPECT_EQ(_whole_words(c.text, c.phrase), c.expected) << text::to_utf8(c.text);
  EXPECT_TRUE(_glued_word_boundary(U"x1", 1, 2, U"1"));
  EXPECT_FALSE(_glued_word_boundary(U"a b", 2, 3, U"b"));
  // The phrase that is to stand there decides, not what stands there now.
  EXPECT_TRUE(_glued_word_boundary(U"a b", 1, 2, U"xx"));
  EXPECT_FALSE(_glued_word_boundary(U"a b", 1, 2, U" "));
}

TEST(TextPredicates, SpansThatOnlyTouchDoNotIntersect) {
  EXPECT_FALSE(_intersects(2, 5, 5, 8));
  EXPECT_TRUE(_intersects(2, 6, 5, 8));
  EXPECT_TRUE(_intersects(6, 6, 5, 8));
  EXPECT_FALSE(_intersects(5, 5, 5, 8));
  EXPECT_FALSE(_intersects(8, 8, 5, 8));
}

TEST(TextPredicates, AsciiApostrophes) {
  EXPECT_EQ(_ascii_apostrophe_token(U"say 'don't' now", 8), (Span{4, 11}));
  EXPECT_EQ(_ascii_apostrophe_token(U"'", 0), (Span{0, 1}));
  struct Case {
    std::u32string text;
    std::size_t start;
    bool expected;
  };
  const std::vector<Case> cases = {
      {U"t go' home", 0, true}, {U"1'2", 0, true},        {U"t 'go home", 0, false},
      {U"isn't it", 0, false},  {U"isn't it'", 0, true},  {U"ab", 2, false},
      {U"it'", 0, true},        {U"e\u0301'x", 0, false}, {U"a 'b' c", 3, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(_possible_ascii_quote_end(c.text, c.start), c.expected) << text::to_utf8(c.text);
  }
}

}  // namespace
}  // namespace quorvel::ki_dictation_corrector
