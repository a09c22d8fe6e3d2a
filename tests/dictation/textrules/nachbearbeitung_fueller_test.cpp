#include <gtest/gtest.h>

#include "dictation/textrules/muster.h"
#include "dictation/textrules/nachbearbeitung_regeln.h"

namespace quorvel::nachbearbeitung {
namespace {

using textrules::u32;
using textrules::u8;

TEST(HesitationSounds, RemovedByLanguage) {
  struct Case {
    const char* code;
    const char* in;
    bool anfang;
    bool gross;
    const char* out;
    const char* zeile;  // empty: no line
  };
  const Case cases[] = {
      {"en", "Um, I think it works.", true, true, "I think it works.", "Zoegerlaut entfernt: \"Um\""},
      {"en", "Uh, um, the car is red", true, true, "The car is red",
       "Zoegerlaut entfernt: \"Uh\", \"um\""},
      {"en", "Uh, yes.", true, true, "Uh, yes.", ""},
      {"en", "Um Paris is nice.", true, true, "Um Paris is nice.", ""},
      {"en", "um Paris is nice.", true, true, "Paris is nice.", "Zoegerlaut entfernt: \"um\""},
      {"en", "Um I think so.", true, true, "I think so.", "Zoegerlaut entfernt: \"Um\""},
      {"en", "Ummmm I said", true, true, "I said", "Zoegerlaut entfernt: \"Ummmm\""},
      {"en", "Um... I think it works", true, true, "I think it works", "Zoegerlaut entfernt: \"Um\""},
      {"en", "I think um...", true, true, "I think ...", "Zoegerlaut entfernt: \"um\""},
      {"en", "Uh?", true, true, "Uh?", ""},
      {"en", "I went, uh, home today", true, true, "I went home today", "Zoegerlaut entfernt: \"uh\""},
      {"en", "Uh, the car is red", true, false, "the car is red", "Zoegerlaut entfernt: \"Uh\""},
      {"en", "uh, yes", false, true, "yes", "Zoegerlaut entfernt: \"uh\""},
      {"it", "Ehm, volevo chiedere", true, true, "Volevo chiedere", "Zoegerlaut entfernt: \"Ehm\""},
      {"de", "Äh, ich komme", true, true, "Äh, ich komme", ""},
      {"", "um, I think it works", true, true, "um, I think it works", ""},
      {"ja", "えーと、明日は雨です。", true, true, "明日は雨です。", "Zoegerlaut entfernt: \"えーと\""},
      {"ja", "これはえーと、", true, true, "これはえーと、", ""},
      {"tr", "ııı, bugün hava güzel", true, true, "bugün hava güzel", "Zoegerlaut entfernt: \"ııı\""},
  };
  for (const Case& c : cases) {
    Aenderungen a;
    EXPECT_EQ(u8(_regel_zoegerlaute(u32(c.in), u32(c.code), c.anfang, c.gross, a)), c.out) << c.in;
    EXPECT_EQ(a, *c.zeile ? Aenderungen{c.zeile} : Aenderungen{}) << c.in;
  }
}

TEST(SentenceStartFillers, OnlyBeforeACommaAndWithEnoughRest) {
  struct Case {
    const char* code;
    const char* in;
    bool anfang;
    const char* out;
    const char* zeile;
  };
  const Case cases[] = {
      {"de", "Also, ich gehe heute nach Hause.", true, "Ich gehe heute nach Hause.",
       "Fuellwort am Satzanfang entfernt: \"Also\""},
      {"de", "Also ich gehe heute.", true, "Also ich gehe heute.", ""},
      {"de", "OK, wir gehen.", true, "Wir gehen.", "Fuellwort am Satzanfang entfernt: \"OK\""},
      {"de", "Gut. Naja, dann gehen wir eben.", true, "Gut. Dann gehen wir eben.",
       "Fuellwort am Satzanfang entfernt: \"Naja\""},
      {"de", "eigentlich, das ist gut", true, "das ist gut",
       "Fuellwort am Satzanfang entfernt: \"eigentlich\""},
      {"de", "Also, ja.", true, "Also, ja.", ""},
      {"de", "Sohn, komm her", true, "Sohn, komm her", ""},
      {"de", "Okay, also, ich gehe heute.", true, "Also, ich gehe heute.",
       "Fuellwort am Satzanfang entfernt: \"Okay\""},
      {"de", "so, das ist gut", false, "so, das ist gut", ""},
      {"zh", "那个，我想去北京。", true, "我想去北京。", "Fuellwort am Satzanfang entfernt: \"那个\""},
      {"vi", "Vậy, tôi đi", true, "Vậy, tôi đi", ""},
      {"", "Also, ich gehe heute.", true, "Also, ich gehe heute.", ""},
  };
  for (const Case& c : cases) {
    Aenderungen a;
    EXPECT_EQ(u8(_regel_satzanfang_fueller(u32(c.in), c.anfang, u32(c.code), a)), c.out) << c.in;
    EXPECT_EQ(a, *c.zeile ? Aenderungen{c.zeile} : Aenderungen{}) << c.in;
  }
}

TEST(FillerParticles, ReportTheCount) {
  Aenderungen a;
  EXPECT_EQ(_regel_fuellpartikel(U"Das ist halt so, sozusagen, fertig.", U"de", a),
            U"Das ist so fertig.");
  EXPECT_EQ(a, Aenderungen{"Fuellpartikel entfernt (2x)"});
  a.clear();
  EXPECT_EQ(_regel_fuellpartikel(U"Halt! Stehen bleiben.", U"de", a), U"Halt! Stehen bleiben.");
  EXPECT_TRUE(a.empty());
}

}  // namespace
}  // namespace quorvel::nachbearbeitung
