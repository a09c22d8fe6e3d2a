#include "dictation/textrules/nachbearbeitung.h"

#include <gtest/gtest.h>

#include "dictation/textrules/muster.h"
#include "dictation/textrules/nachbearbeitung_regeln.h"

namespace quorvel::nachbearbeitung {
namespace {

using textrules::u32;
using textrules::u8;

TEST(PunctuationRepair, RemainsAreRepaired) {
  struct Case {
    const char* in;
    bool gross;
    bool anfang;
    const char* out;
    Aenderungen zeilen;
  };
  const Case cases[] = {
      {"Hallo ,. Ja,, gut;; so", true, true, "Hallo. Ja, gut; so", {"Satzzeichen bereinigt (4x)"}},
      {"Hallo, .", true, true, "Hallo.", {"Satzzeichen bereinigt (1x)"}},
      {"Hallo ,.", true, true, "Hallo.", {"Satzzeichen bereinigt (2x)"}},
      {"Hallo .", true, true, "Hallo.", {"Satzzeichen bereinigt (1x)"}},
      {"Ende.,", true, true, "Ende.,", {}},
      {"Ende.,\nx", true, true, "Ende.,\nx", {}},
      {"eins  \n, zwei", true, true, "eins\n Zwei", {"Satzzeichen bereinigt (2x)"}},
      {"  , aber ja", true, true, "Aber ja", {"Satzzeichen bereinigt (1x)"}},
      {"  , aber ja", false, true, "aber ja", {"Satzzeichen bereinigt (1x)"}},
      {"  , aber ja", true, false, "  , aber ja", {}},
      {"Ende. , und weiter", true, true, "Ende. Und weiter", {"Satzzeichen bereinigt (1x)"}},
      {"Ende.,und", true, true, "Ende.Und", {"Satzzeichen bereinigt (1x)"}},
      {"Er sagte. \u201Eja", true, true, "Er sagte. \u201EJa", {"Satzanfang grossgeschrieben (1x)"}},
      {"Er sagte. \u201Eja", false, true, "Er sagte. \u201Eja", {}},
      {"Er sagte. ja", true, true, "Er sagte. ja", {}},
      {"Alles gut", true, true, "Alles gut", {}},
  };
  for (const Case& c : cases) {
    Aenderungen a;
    EXPECT_EQ(u8(_regel_satzzeichen(u32(c.in), c.gross, c.anfang, a)), c.out) << c.in;
    EXPECT_EQ(a, c.zeilen) << c.in;
  }
}

TEST(FinalPeriod, OnlyUnderCompleteSentences) {
  struct Case {
    const char* vortext;
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"", "Das ist ein guter Plan", "Das ist ein guter Plan."},
      {"", "Das ist ein guter Plan  ", "Das ist ein guter Plan.  "},
      {"", "Bitte fixen", "Bitte fixen."},
      {"", "Bis gleich", "Bis gleich"},
      {"", "Max Mustermann", "Max Mustermann"},
      {"", "Guten Morgen", "Guten Morgen"},
      {"", "Wieso hast", "Wieso hast"},
      {"", "Das Meeting bleibt wieder drei Jahre bei", "Das Meeting bleibt wieder drei Jahre bei"},
      {"", "we will meet at the", "we will meet at the"},
      {"", "Wir treffen uns um 12", "Wir treffen uns um 12."},
      {"", "Treffen um 12.", "Treffen um 12."},
      {"", "siehe z.B.", "siehe z.B."},
      {"", "Das war es unten", "Das war es unten."},
      {"", "Ganz da unten", "Ganz da unten"},
      {"Dann im Verlauf fehlt mir", "erstens", "erstens."},
      {"", "erstens", "erstens"},
  };
  for (const Case& c : cases) {
    Aenderungen a;
    EXPECT_EQ(u8(_regel_schlusspunkt(u32(c.in), a, u32(c.vortext))), c.out) << c.in;
    EXPECT_EQ(a.size(), std::string(c.in) == c.out ? 0u : 1u) << c.in;
  }
}

TEST(SentenceTest, ShortMessagesAndClosingMarks) {
  EXPECT_TRUE(ist_kurznachricht(""));
  EXPECT_FALSE(braucht_schlusszeichen(""));
  EXPECT_FALSE(braucht_schlusszeichen("   "));
  EXPECT_TRUE(ist_kurznachricht("Bis gleich  "));
  EXPECT_FALSE(ist_kurznachricht("Bitte fixen"));
  EXPECT_FALSE(braucht_schlusszeichen("Das ist \u201Egut\u201C"));
  EXPECT_TRUE(braucht_schlusszeichen("Ich komme gleich zu dir"));
}

}  // namespace
}  // namespace quorvel::nachbearbeitung
