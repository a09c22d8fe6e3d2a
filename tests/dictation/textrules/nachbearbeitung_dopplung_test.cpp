#include <gtest/gtest.h>

#include "dictation/textrules/muster.h"
#include "dictation/textrules/nachbearbeitung_regeln.h"

namespace quorvel::nachbearbeitung {
namespace {

using textrules::u32;
using textrules::u8;

TEST(WordDoubling, FoldsListedWords) {
  struct Case {
    const char* in;
    bool anfang;
    const char* out;
    Aenderungen zeilen;
  };
  const Case cases[] = {
      {"und und dann", true, "und dann", {"Wortdopplung entfernt: \"und\" (2x)"}},
      {"ich ich ich weiß", true, "ich weiß", {"Wortdopplung entfernt: \"ich\" (3x)"}},
      {"Und und", true, "Und", {"Wortdopplung entfernt: \"Und\" (2x)"}},
      {"das das Erste", true, "das Erste", {"Wortdopplung entfernt: \"das\" (2x)"}},
      {"weil das das Beste ist", true, "weil das das Beste ist", {}},
      {"das das Erste", false, "das das Erste", {}},
      {"Gut. Die die Tür klemmt", true, "Gut. Die Tür klemmt", {"Wortdopplung entfernt: \"Die\" (2x)"}},
      {"und, und", true, "und, und", {}},
      {"und\nund", true, "und\nund", {}},
      {"und-und", true, "und-und", {}},
      {"Hallo Hallo nein nein", true, "Hallo Hallo nein nein", {}},
      {"und und und und und und und", true, "und", {"Wortdopplung entfernt: \"und\" (7x)"}},
      {"und und und, und und", true, "und, und",
       {"Wortdopplung entfernt: \"und\" (3x)", "Wortdopplung entfernt: \"und\" (2x)"}},
  };
  for (const Case& c : cases) {
    Aenderungen a;
    EXPECT_EQ(u8(_regel_dopplung(u32(c.in), c.anfang, a)), c.out) << c.in;
    EXPECT_EQ(a, c.zeilen) << c.in;
  }
}

TEST(PhraseDoubling, FoldsRepeatedGroups) {
  struct Case {
    const char* in;
    const char* out;
    std::size_t schnitte;
  };
  const Case cases[] = {
      {"ich wollte nur ich wollte nur sagen", "ich wollte nur sagen", 1},
      {"Ich wollte nur ich wollte nur sagen", "ich wollte nur sagen", 1},
      {"Hallo Hallo Hallo Hallo", "Hallo Hallo", 1},
      {"nein nein nein nein", "nein nein nein nein", 0},
      {"ganz ehrlich ganz ehrlich", "ganz ehrlich", 1},
      {"ja ja ja ja sehr sehr sehr sehr", "ja ja ja ja sehr sehr sehr sehr", 0},
      {"das ist das ist das ist gut", "das ist gut", 2},
      {"wir gehen, wir gehen", "wir gehen, wir gehen", 0},
      {"eins zwei drei", "eins zwei drei", 0},
  };
  for (const Case& c : cases) {
    Aenderungen a;
    EXPECT_EQ(u8(_regel_phrasendopplung(u32(c.in), a)), c.out) << c.in;
    if (c.schnitte == 0) {
      EXPECT_TRUE(a.empty()) << c.in;
    } else {
      EXPECT_EQ(a, Aenderungen{textrules::zaehlzeile("Doppelt gesprochene Wortgruppe entfernt (",
                                                     c.schnitte)})
          << c.in;
    }
  }
}

}  // namespace
}  // namespace quorvel::nachbearbeitung
