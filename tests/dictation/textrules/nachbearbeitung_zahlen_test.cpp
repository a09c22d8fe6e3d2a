#include <gtest/gtest.h>

#include "dictation/textrules/muster.h"
#include "dictation/textrules/nachbearbeitung_regeln.h"

namespace quorvel::nachbearbeitung {
namespace {

using textrules::u32;
using textrules::u8;

TEST(Numbers, OnlyBeforeUnitsMonthsAndAfterTheCountingWord) {
  struct Case {
    const char* in;
    const char* out;
    std::size_t count;
  };
  const Case cases[] = {
      {"Das kostet fünf Euro und zehn Cent", "Das kostet 5 Euro und 10 Cent", 2},
      {"fünfundzwanzig Grad, dreißig Prozent, dreissig Prozent", "25 Grad, 30 Prozent, 30 Prozent", 3},
      {"zwölf Uhr null Grad tausend Euro", "12 Uhr 0 Grad 1000 Euro", 3},
      {"ein Euro, eine Million Euro, zweihundert Euro", "ein Euro, eine Million Euro, zweihundert Euro", 0},
      {"zwei Komma fünf Prozent", "zwei Komma 5 Prozent", 1},
      {"fünf euro, fünf Euros, fünf\nEuro", "fünf euro, fünf Euros, fünf\nEuro", 0},
      {"fünf  Euro und drei\tKilo", "5  Euro und 3\tKilo", 2},
      {"am dritten März, am Einunddreißigsten Dezember", "am 3. März, am 31. Dezember", 2},
      {"am zweiunddreißigsten Mai, drei März", "am zweiunddreißigsten Mai, drei März", 0},
      {"Nummer sieben, Nr. zwölf, nummer sieben, Nummer siebte", "Nummer 7, Nr. 12, nummer sieben, Nummer siebte", 2},
      {"Nummer fünf Prozent", "Nummer 5 Prozent", 1},
      {"Fünf Euro", "5 Euro", 1},
      {"5 Euro am 3. März", "5 Euro am 3. März", 0},
  };
  for (const Case& c : cases) {
    Aenderungen a;
    EXPECT_EQ(u8(_regel_zahlen(u32(c.in), {}, a)), c.out) << c.in;
    EXPECT_EQ(a.size(), c.count == 0 ? 0u : 1u) << c.in;
    if (c.count != 0 && !a.empty()) {
      EXPECT_EQ(a[0], textrules::zaehlzeile("Zahl als Ziffer geschrieben (", c.count));
    }
  }
}

TEST(Numbers, ProtectedNumberWordStays) {
  Aenderungen a;
  EXPECT_EQ(_regel_zahlen(U"acht Uhr, Acht Uhr", {U"acht"}, a), U"acht Uhr, Acht Uhr");
  EXPECT_TRUE(a.empty());
}

}  // namespace
}  // namespace quorvel::nachbearbeitung
