#include "overlays/untertitel/woerter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/utf.h"
#include "overlays/untertitel/abgleich.h"

namespace quorvel::ui::untertitel {
namespace {

TEST(UntertitelWoerter, SplitAtEveryKindOfWhiteSpaceButNotAtTheZeroWidthSpace) {
  EXPECT_EQ(woerter("\t a\u00a0b\u2003c\u3000d\u2029e\x1f" "f\u0085g  "),
            (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g"}));
  EXPECT_EQ(woerter("a\u200bb"), (std::vector<std::string>{"a\u200bb"}));
  EXPECT_TRUE(woerter(" \n\t ").empty());
}

struct Norm {
  const char* wort;
  const char* schluessel;
};

TEST(UntertitelWoerter, TheKeyLowersAndKeepsOnlyLettersNumbersAndUnderscore) {
  const Norm faelle[] = {
      {"Welt,", "welt"},       {"E-Mail", "email"},       {"3,5", "35"},          {"don't", "dont"},
      {"snake_case", "snake_case"}, {"–", ""},            {"…", ""},              {"e\u0301", "e"},
      {"Straße", "straße"},    {"İ", "i"},                {"x²½", "x²½"},         {"a\u200bb", "ab"},
  };
  for (const Norm& f : faelle)
    EXPECT_EQ(text::to_utf8(intern::wort_norm(text::from_utf8(f.wort))), f.schluessel) << f.wort;
}

struct Vorschau {
  const char* fest;
  const char* vorschau;
  const char* rest;
};

TEST(UntertitelWoerter, ThePreviewRestFollowsTheLongestThenLatestOverlap) {
  const Vorschau faelle[] = {
      {" \t", "  hello   world ", "hello world"},
      {"the quick brown fox", "brown fox jumps over", "jumps over"},
      {"good morning", "how are you", "how are you"},
      {"one two three", "two three", ""},
      {"yes", "yes fine yes exactly", "exactly"},
      {"It works.", "it works, it works again", "again"},
      {"a b c d e f g h i j k l m n", "c d e f g h i j k l m n o p", "o p"},
      {"a b c", "", ""},
      // The result keeps the preview's own spelling of the new words.
      {"Guten Tag", "guten tag, Herr  Müller!", "Herr Müller!"},
      // A longer overlap further left beats a one-word one at the end.
      {"x a b", "a b c b", "c b"},
  };
  for (const Vorschau& f : faelle)
    EXPECT_EQ(rest_der_vorschau(f.fest, f.vorschau), f.rest) << f.fest << " | " << f.vorschau;
}

TEST(UntertitelWoerter, AnOverlapOfMoreThanTwelveWordsIsFoundThroughItsLastTwelve) {
  std::string fest, vorschau;
  for (int i = 0; i < 20; ++i) fest += "w" + std::to_string(i) + " ";
  for (int i = 4; i < 20; ++i) vorschau += "w" + std::to_string(i) + " ";
  EXPECT_EQ(rest_der_vorschau(fest, vorschau + "neu"), "neu");
}

using Art = Schritt::Art;

TEST(UntertitelAbgleich, OperationsOfTheWorkedExamples) {
  const auto ops = [](const char* a, const char* b) {
    std::vector<std::u32string> x, y;
    for (const std::string& w : woerter(a)) x.push_back(text::from_utf8(w));
    for (const std::string& w : woerter(b)) y.push_back(text::from_utf8(w));
    return abgleich(x, y);
  };
  EXPECT_EQ(ops("we meet at ten", "we meet at 10 tomorrow"),
            (std::vector<Schritt>{{Art::gleich, 0, 3, 0, 3}, {Art::ersetzen, 3, 4, 3, 5}}));
  EXPECT_EQ(ops("please send the file now", "please send now"),
            (std::vector<Schritt>{{Art::gleich, 0, 2, 0, 2}, {Art::loeschen, 2, 4, 2, 2}, {Art::gleich, 4, 5, 2, 3}}));
  EXPECT_EQ(ops("", "new text"), (std::vector<Schritt>{{Art::einfuegen, 0, 0, 0, 2}}));
  // Ties go to the earliest start in the first sequence, then in the second.
  EXPECT_EQ(ops("a b x a b", "a b"), (std::vector<Schritt>{{Art::gleich, 0, 2, 0, 2}, {Art::loeschen, 2, 5, 2, 2}}));
  EXPECT_EQ(ops("a b", "a b x a b"), (std::vector<Schritt>{{Art::gleich, 0, 2, 0, 2}, {Art::einfuegen, 2, 2, 2, 5}}));
  // Every key takes part, however often it occurs: no popularity cut-off.
  std::string viele;
  for (int i = 0; i < 300; ++i) viele += "the ";
  EXPECT_EQ(ops(viele.c_str(), viele.c_str()), (std::vector<Schritt>{{Art::gleich, 0, 300, 0, 300}}));
}

TEST(UntertitelWoerter, ChangeMarkingGivesOneEntryPerCorrectedWord) {
  const std::optional<std::string> a = AKZENT;
  const std::optional<std::string> o;
  EXPECT_EQ(markiere_aenderungen("we meet at ten", "we meet at 10 tomorrow"),
            (std::vector<FarbWort>{{"we", o}, {"meet", o}, {"at", o}, {"10", a}, {"tomorrow", a}}));
  EXPECT_EQ(markiere_aenderungen("hello world how are you", "Hello world, how are you?"),
            (std::vector<FarbWort>{{"Hello", a}, {"world,", a}, {"how", o}, {"are", o}, {"you?", a}}));
  EXPECT_EQ(markiere_aenderungen("please send the file now", "please send now"),
            (std::vector<FarbWort>{{"please", o}, {"send", o}, {"now", o}}));
  EXPECT_EQ(markiere_aenderungen("", "new text"), (std::vector<FarbWort>{{"new", a}, {"text", a}}));
  EXPECT_EQ(markiere_aenderungen("same  text\n", "same text"), (std::vector<FarbWort>{{"same", o}, {"text", o}}));
  EXPECT_TRUE(markiere_aenderungen("old text", " ").empty());
}

TEST(UntertitelWoerter, RichTextEscapesEachCharacterOnceAndWrapsColouredWords) {
  using W = std::vector<FarbWort>;
  EXPECT_EQ(intern::html(W{{"a<b", std::nullopt}}), "a&lt;b");
  EXPECT_EQ(intern::html(W{{"&amp;\"'>", std::nullopt}}), "&amp;amp;&quot;&#x27;&gt;");
  EXPECT_EQ(intern::html(W{{"ok", std::nullopt}, {"neu", AKZENT}}), "ok <span style=\"color:#7aa2ff\">neu</span>");
  EXPECT_EQ(intern::html(W{}), "");
}

}  // namespace
}  // namespace quorvel::ui::untertitel
