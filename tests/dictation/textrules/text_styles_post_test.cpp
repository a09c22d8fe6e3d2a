#include <gtest/gtest.h>

#include "dictation/textrules/text_styles.h"

namespace quorvel::text_styles {
namespace {

struct Case {
  const char* stil;
  const char* in;
  const char* out;
  bool final = true;
  const char* vortext = "";
};

TEST(StylePost, EveryStyleAsItsEdgeCasesSay) {
  const Case cases[] = {
      {"standard", "", ""},
      {"roh", "", ""},
      {"roh", ", hallo welt. Thanks for watching.", "hallo welt."},
      {"standard", ", und dann weiter", "und dann weiter"},
      {"standard", "  Hallo Welt", "Hallo Welt"},
      {"standard", "...", "..."},
      {"standard", "   ", "   "},
      {"email", "   ", ""},
      {"email", "Super!!! Danke?! 😀", "Super. Danke?"},
      {"email", "Hallo 😀", "Hallo."},
      {"email", "Hallo 😀", "Hallo", false},
      {"email", "a 😀 b", "a  b", false},  // blanks inside stay
      {"chat", "Bis gleich.", "Bis gleich"},
      {"chat", "Bitte fixen.", "Bitte fixen."},
      {"chat", "Das ist toll!", "Das ist toll!"},
      {"chat", "gleich.", "gleich", true, "Bis"},
      {"chat", "der Bus streikt.", "der Bus streikt.", true, "Ich komme heute etwas später, weil"},
      {"chat", "Bis gleich.", "Bis gleich.", false},
      {"notiz", "Milch kaufen. Brot holen; Termin am 3. Mai bestätigen",
       "- milch kaufen\n- brot holen\n- termin am 3. mai bestätigen"},
      {"notiz", "wir brauchen milch, eier, mehl und zucker", "- wir brauchen milch\n- eier\n- mehl und zucker"},
      {"notiz", "erst milch, dann brot", "- erst milch, dann brot"},
      {"notiz", "3,5 kilo mehl, 2 eier, milch", "- 3,5 kilo mehl\n- 2 eier\n- milch"},
      {"notiz", "1, 2, 3", "- 1, 2, 3"},
      {"notiz", "z.B. Äpfel. Birnen", "- z.b. äpfel\n- birnen"},
      {"notiz", "Wir treffen uns im Hotel. Danach essen", "- wir treffen uns im hotel. danach essen"},
      {"notiz", "...", "..."},
      {"notiz", "Milch. Brot", "milch. brot", false},
      {"standard", "Das ist gut. Danke fürs Zuschauen!", "Das ist gut."},
      {"email", "Das ist gut. Danke fürs Zuschauen!", "Das ist gut."},
      {"chat", "Das ist gut. Danke fürs Zuschauen!", "Das ist gut"},
      {"standard", "Gut. Thanks for watching.", "Gut. Thanks for watching.", false},  // only the last piece
      {"unbekannt", "Hallo!!", "Hallo!!"},
  };
  for (const char* stil : {"standard", "email", "chat", "notiz", "roh"}) {
    EXPECT_EQ(post("- . Thanks for watching.", stil), "") << stil;
  }
  for (const Case& c : cases) EXPECT_EQ(post(c.in, c.stil, c.final, c.vortext), c.out) << c.stil << ": " << c.in;
}

TEST(StylePost, CollapsedMarkRuns) {
  const std::pair<std::u32string, std::u32string> cases[] = {
      {U"!!!", U"!"}, {U"?!", U"?"}, {U"!?!", U"?"}, {U"??", U"?"}, {U"! !", U"! !"}, {U"?!?", U"?"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(_collapse_punct(in), out);
}

TEST(StylePost, LongTextWithoutBoundariesStaysOnePiece) {
  std::u32string lang;
  for (int i = 0; i < 20000; ++i) lang += U"wort ";
  EXPECT_EQ(_harte_stuecke(lang).size(), 1U);
  EXPECT_EQ(_to_bullets(lang).substr(0, 7), U"- wort ");
}

}  // namespace
}  // namespace quorvel::text_styles
