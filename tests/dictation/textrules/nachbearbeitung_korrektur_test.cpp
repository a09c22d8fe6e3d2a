#include <gtest/gtest.h>

#include "dictation/textrules/muster.h"
#include "dictation/textrules/nachbearbeitung_regeln.h"

namespace quorvel::nachbearbeitung {
namespace {

using textrules::u32;
using textrules::u8;

TEST(MarkedSelfCorrection, ReportsTheResolverCount) {
  Aenderungen a;
  EXPECT_EQ(_regel_korrektur_aufloesen(U"Am Montag, nein, am Dienstag, nein, am Mittwoch.", U"de", a),
            U"Am Mittwoch.");
  EXPECT_EQ(a, Aenderungen{"Selbstkorrektur aufgeloest (2x)"});
  a.clear();
  EXPECT_EQ(_regel_korrektur_aufloesen(U"Nein, das stimmt nicht.", U"de", a),
            U"Nein, das stimmt nicht.");
  EXPECT_TRUE(a.empty());
}

TEST(CommaBracketedSelfCorrection, DropsTheWordsBeforeTheSignal) {
  struct Case {
    const char* in;
    const char* out;
    const char* zeile;
  };
  const Case cases[] = {
      {"das ist rot, aeh, blau", "das ist blau", "Selbstkorrektur angewandt: \"rot\""},
      {"am Montag, nein, am Dienstag", "am Dienstag", "Selbstkorrektur angewandt: \"am Montag\""},
      {"wir treffen uns in der Stadt, sorry, in der Halle", "wir treffen uns in der Halle",
       "Selbstkorrektur angewandt: \"in der Stadt\""},
      {"rot, äh, blau, nein, grün", "grün", "Selbstkorrektur angewandt: \"rot\", \"blau\""},
      {"das ist rot aeh blau", "das ist rot aeh blau", ""},
      {"Nein, das ist gut", "Nein, das ist gut", ""},
      {"Es kostet 5, nein, 6 Euro", "Es kostet 5, nein, 6 Euro", ""},
      {"ich weiss nicht, aeh, warte kurz", "ich weiss warte kurz",
       "Selbstkorrektur angewandt: \"nicht\""},
  };
  for (const Case& c : cases) {
    Aenderungen a;
    EXPECT_EQ(u8(_regel_selbstkorrektur(u32(c.in), a)), c.out) << c.in;
    EXPECT_EQ(a, *c.zeile ? Aenderungen{c.zeile} : Aenderungen{}) << c.in;
  }
}

}  // namespace
}  // namespace quorvel::nachbearbeitung
