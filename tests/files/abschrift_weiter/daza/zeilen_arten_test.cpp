#include "files/abschrift_weiter/daza/daza.h"

#include <gtest/gtest.h>

#include "skript.h"

namespace quorvel::abschrift_weiter::daza {
namespace {

using testing::code_von;
using testing::saetze;
using testing::SkriptKi;

TEST(ZeilenArten, TranslationAsksLineByLineAndKeepsTimes) {
  SkriptKi ki({std::string(R"({"lines": [{"id": 1, "text": "world"}, {"id": 0, "text": "Hello"}]})")});
  KiEingabe e;
  e.frage = ki.frage();
  std::vector<std::pair<int, int>> f;
  e.fortschritt = [&](int a, int b) { f.emplace_back(a, b); };
  const Uebersetzung u = uebersetze(saetze({"Hallo", "Welt"}, {"S1", "S2"}), "en", {}, e);
  EXPECT_EQ(u.engine, "ki");
  ASSERT_EQ(u.saetze.size(), 2u);
  EXPECT_EQ(u.saetze[0].text, "Hello");
  EXPECT_EQ(u.saetze[1].text, "world");
  EXPECT_EQ(u.saetze[1].sprecher, "S2");
  EXPECT_EQ(u.saetze[1].start_s, 10.0);
  ASSERT_EQ(ki.auftraege.size(), 1u);
  EXPECT_NE(ki.auftraege[0].find("\nTASK\nTranslate every line into English. Detect the language of the lines yourself."),
            std::string::npos);
  EXPECT_NE(ki.auftraege[0].find("<transcript>\n0|Hallo\n1|Welt\n</transcript>"), std::string::npos);
  EXPECT_EQ(f, (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}}));
}

TEST(ZeilenArten, TranslationRefusesAnEmptyLineTwice) {
  SkriptKi ki({std::string(R"({"lines": [{"id": 0, "text": ""}]})")});
  KiEingabe e;
  e.frage = ki.frage();
  EXPECT_EQ(code_von([&] { uebersetze(saetze({"Hallo"}), "en", {}, e); }), "invalid_response:empty_line");
  EXPECT_EQ(ki.auftraege.size(), 2u);
}

TEST(ZeilenArten, ThoroughCleanUpTakesOnlyRemovals) {
  // Line 0 merely loses words; line 1 gets a word swapped and line 2 comes
  // back empty: both keep their text and count as discarded.
  SkriptKi ki({std::string(
      R"({"lines": [{"id": 0, "text": "Wir treffen uns morgen."}, {"id": 1, "text": "Ich gehe."}, {"id": 2, "text": ""}]})")});
  KiEingabe e;
  e.frage = ki.frage();
  const Sauber s = saeubere(saetze({"Wir treffen uns also morgen.", "Ich komme.", "Genau so."}),
                            {.stufe = "gruendlich", .sprache = "xx", .mit_ki = false, .zeilenweise = {}}, e);
  ASSERT_EQ(ki.auftraege.size(), 1u);
  EXPECT_NE(ki.auftraege[0].find("\nTASK\nClean up the lines of this transcript."), std::string::npos);
  ASSERT_EQ(s.saetze.size(), 3u);
  EXPECT_EQ(s.saetze[0].text, "Wir treffen uns morgen.");
  EXPECT_EQ(s.saetze[1].text, "Ich komme.");
  EXPECT_EQ(s.saetze[2].text, "Genau so.");
  EXPECT_EQ(s.verworfen, 2);
}

TEST(ZeilenArten, ThoroughCleanUpChecksTheChunkSizeEvenWithNothingToSend) {
  SkriptKi ki;
  KiEingabe e;
  e.frage = ki.frage();
  e.stueck_zeichen = 100;
  EXPECT_EQ(code_von([&] {
              saeubere(saetze({"Hallo."}), {.stufe = "gruendlich", .sprache = "de", .mit_ki = false, .zeilenweise = {}},
                       e);
            }),
            "invalid_input");
  EXPECT_TRUE(ki.auftraege.empty());
}

}  // namespace
}  // namespace quorvel::abschrift_weiter::daza
