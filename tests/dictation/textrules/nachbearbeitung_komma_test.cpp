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
  std::size_t count;
};

TEST(Commas, BeforeSubordinateClauses) {
  const Case cases[] = {
      {"ich gehe nach Hause weil es regnet", "ich gehe nach Hause, weil es regnet", 1},
      {"Weil es regnet bleibe ich", "Weil es regnet bleibe ich", 0},
      {"Es regnet. Weil ich nass bin gehe ich", "Es regnet. Weil ich nass bin gehe ich", 0},
      {"ich gehe nach Hause, weil es regnet", "ich gehe nach Hause, weil es regnet", 0},
      {"ich gehe nach Hause - weil es regnet", "ich gehe nach Hause - weil es regnet", 0},
      {"nach Hause,weil es regnet", "nach Hause,weil es regnet", 0},
      {"ich komme auch wenn es regnet", "ich komme auch wenn es regnet", 0},
      {"es ist als ob er schliefe", "es ist als ob er schliefe", 0},
      {"er ging ohne dass er grüßte", "er ging ohne dass er grüßte", 0},
      {"ich weiss nicht ob", "ich weiss nicht ob", 0},
      {"ich weiss nicht ob er.", "ich weiss nicht ob er.", 0},
      {"sag ihm dass er kommt.", "sag ihm, dass er kommt.", 1},
      {"nach Hause Weil es regnet", "nach Hause, Weil es regnet", 1},
      {"weil es", "weil es", 0},
      {"ich bleibe weil es regnet obwohl ich gehen will",
       "ich bleibe, weil es regnet, obwohl ich gehen will", 2},
  };
  for (const Case& c : cases) {
    Aenderungen a;
    EXPECT_EQ(u8(_regel_nebensatz_komma(u32(c.in), true, {}, a)), c.out) << c.in;
    EXPECT_EQ(a, c.count == 0 ? Aenderungen{}
                              : Aenderungen{textrules::zaehlzeile("Komma vor Nebensatz gesetzt (", c.count)})
        << c.in;
  }
  Aenderungen a;
  EXPECT_EQ(_regel_nebensatz_komma(U"nach Hause weil es regnet", true, {U"hause"}, a),
            U"nach Hause weil es regnet");
}

TEST(Commas, BeforeInfinitiveGroups) {
  const Case cases[] = {
      {"ich rufe an um zu fragen", "ich rufe an, um zu fragen", 1},
      {"er ging ohne etwas zu sagen", "er ging, ohne etwas zu sagen", 1},
      {"ich komme um fünf Uhr zu essen", "ich komme um fünf Uhr zu essen", 0},
      {"ich komme um fünf zu essen", "ich komme um fünf zu essen", 0},
      {"wir treffen uns um halb zwei zu essen", "wir treffen uns um halb zwei zu essen", 0},
      {"ich komme um 5 zu essen", "ich komme um 5 zu essen", 0},
      {"er ging ohne etwas zu sagen und lachte", "er ging ohne etwas zu sagen und lachte", 0},
      {"ich fahre um zu Hause zu sein", "ich fahre um zu Hause zu sein", 0},
      {"er kam statt zu Hause", "er kam statt zu Hause", 0},
      {"er ging ohne a b c d e zu sagen", "er ging ohne a b c d e zu sagen", 0},
      {"er ging ohne a b c d zu sagen", "er ging, ohne a b c d zu sagen", 1},
      {"rufe um zu", "rufe um zu", 0},
  };
  for (const Case& c : cases) {
    Aenderungen a;
    EXPECT_EQ(u8(_regel_infinitiv_komma(u32(c.in), true, {}, a)), c.out) << c.in;
    EXPECT_EQ(a.size(), c.count == 0 ? 0u : 1u) << c.in;
  }
}

TEST(Commas, LongUnpunctuatedDictationStaysFast) {
  Text lang;
  for (int i = 0; i < 20000; ++i) lang += U"ich gehe weil es regnet um zu fragen ";
  Aenderungen a;
  const Text mit = _regel_infinitiv_komma(_regel_nebensatz_komma(lang, true, {}, a), true, {}, a);
  EXPECT_GT(mit.size(), lang.size());
}

}  // namespace
}  // namespace quorvel::nachbearbeitung
