#include <gtest/gtest.h>

#include "dictation/textrules/muster.h"
#include "dictation/textrules/nachbearbeitung_regeln.h"

namespace quorvel::nachbearbeitung {
namespace {

using textrules::u32;
using textrules::u8;

struct Case {
  const char* in;
  const char* out;
  std::size_t count;  // 0: no line
};

void pruefe_eszett(const Case& c, const Geschuetzt& geschuetzt = {}) {
  Aenderungen a;
  EXPECT_EQ(u8(_regel_eszett(u32(c.in), geschuetzt, a)), c.out) << c.in;
  if (c.count == 0) {
    EXPECT_TRUE(a.empty()) << c.in;
  } else {
    ASSERT_EQ(a.size(), 1u) << c.in;
    EXPECT_EQ(a[0], textrules::zaehlzeile("Eszett gesetzt (", c.count));
  }
}

TEST(Eszett, ListedWordsAndCompoundEndings) {
  const Case cases[] = {
      {"Das weiss ich, er heisst Max.", "Das weiß ich, er heißt Max.", 2},
      {"WEISS und AUSSERDEM", "WEISS und AUSSERDEM", 0},
      {"Ausserdem", "Außerdem", 1},
      {"Hauptstrasse, Körpergrössen, zweckmässig", "Hauptstraße, Körpergrößen, zweckmäßig", 3},
      {"Strassenbahn Grössenordnung", "Strassenbahn Grössenordnung", 0},
      {"dass muss Schloss Messe Fluss Fussballspiel", "dass muss Schloss Messe Fluss Fussballspiel", 0},
      {"Haupt-Strasse Strasse1", "Haupt-Straße Straße1", 2},
      {"StrAsse massnahmen Regelmässig", "Straße maßnahmen Regelmäßig", 3},
      {"ohne Doppel-s aber sS", "ohne Doppel-s aber sS", 0},
      {"", "", 0},
  };
  for (const Case& c : cases) pruefe_eszett(c);
}

TEST(Eszett, ProtectedWordsStay) {
  pruefe_eszett({"Weiss und weiss", "Weiss und weiss", 0}, {U"weiss"});
}

TEST(OwnSpellings, WholeWideTokensTakeTheUsersSpelling) {
  const Begriffe begriffe{{U"gmbh", U"GmbH"}};
  Aenderungen a;
  EXPECT_EQ(_regel_eigene_woerter(U"gmbh Gmbh GMBH GmbH gmbhs gmbh-anteil", begriffe, a),
            U"GmbH GmbH GmbH GmbH gmbhs gmbh-anteil");
  EXPECT_EQ(a, Aenderungen{"Eigene Schreibweise durchgesetzt (3x)"});
  a.clear();
  EXPECT_EQ(_regel_eigene_woerter(U"nichts", {}, a), U"nichts");
  EXPECT_EQ(_regel_eigene_woerter(U"z.b", {{U"z.b", U"Z.B"}}, a), U"z.b");
  EXPECT_TRUE(a.empty());
}

}  // namespace
}  // namespace quorvel::nachbearbeitung
