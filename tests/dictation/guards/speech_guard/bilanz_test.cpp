#include "dictation/guards/speech_guard/bilanz.h"

#include "../probe_fixture.h"
#include "../protokoll_fixture.h"
#include "core/text/utf.h"

#include <gtest/gtest.h>

namespace quorvel::speech_guard {
namespace {

using text::from_utf8;

class Bilanz : public testing::ProtokollTest {};

TEST_F(Bilanz, CutsWholeTrailingSegmentsUntilTheRestFits) {
  struct Case {
    const char* text;
    double stimmhaft_s;
    const char* expected;
  };
  const Case cases[] = {
      {"Ja.", 0.15, "Ja."},
      {"Ja.", 0.0, ""},
      {"Hallo. Vielen Dank.", 0.1, "Hallo."},
      {"zwanzig Zeichen da!!", 0.2, "zwanzig Zeichen da!!"},
      {"  \u2026 Vielen Dank fürs Zuschauen.", 0.05, ""},
      {"  Eins. Zwei. Drei drei drei.", 0.13, "  Eins. Zwei."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(streiche_ueberhang(from_utf8(c.text), testing::probe_mit_stimmzeit(c.stimmhaft_s)),
              from_utf8(c.expected))
        << c.text;
  }
}

TEST_F(Bilanz, LogsCountsAndLevelsOnly) {
  streiche_ueberhang(U"Hallo. Vielen Dank.", testing::probe_mit_stimmzeit(0.1));
  ASSERT_EQ(zeilen.size(), 1u);
  EXPECT_EQ(zeilen[0],
            "Bilanz strich 13 von 19 Zeichen: stimmhaft 0.10 s, erlaubt 10 Zeichen (Ton 2.40 s, "
            "Endstille 1.20 s, Grund 0.0020 aus der Stueck, Tonschwelle 0.0032). Weg: 13 Zeichen");
  Tonprobe swallowed = testing::probe_mit_stimmzeit(0.1);
  swallowed.verschluckt = true;
  streiche_ueberhang(U"Hallo. Vielen Dank.", swallowed);
  EXPECT_NE(zeilen[1].find("Tonschwelle 0.0032 - auf dem Boden, der Raum verschluckt eine leisere Stimme)"),
            std::string::npos);
}

TEST_F(Bilanz, WithoutMeasurementNothingIsJudged) {
  EXPECT_EQ(streiche_ueberhang(U"Hallo. Vielen Dank.", std::nullopt), U"Hallo. Vielen Dank.");
  EXPECT_EQ(streiche_ueberhang(U"  ", testing::probe_mit_stimmzeit(0.0)), U"  ");
  EXPECT_TRUE(zeilen.empty());
  Tonprobe unmeasured;
  unmeasured.gesamt_s = 3.0;
  EXPECT_EQ(streiche_ueberhang(U" Hallo. Vielen Dank. ", unmeasured), U" Hallo. Vielen Dank. ");
  ASSERT_EQ(zeilen.size(), 1u);
  EXPECT_EQ(zeilen[0],
            "Bilanz ohne Grund: keine Endstille in dieser Aufnahme (3.00 s), der Raumpegel ist nicht "
            "zu messen. 19 Zeichen bleiben stehen.");
}

TEST(Tempo, ScriptDecidesTheSlowestRate) {
  const std::pair<const char*, double> cases[] = {
      {"ありがとう", 1.0}, {"Danke", 4.0}, {"東京 Tokyo", 4.0}, {"東京東京abcd", 4.0}, {"", 4.0}, {"   ", 4.0},
  };
  for (const auto& [t, rate] : cases) EXPECT_EQ(langsamstes_tempo(from_utf8(t)), rate) << t;
  EXPECT_TRUE(ist_cjk(U'\u3000'));
  EXPECT_TRUE(ist_cjk(U'\uFF65'));
  EXPECT_FALSE(ist_cjk(U'\uFF66'));
  EXPECT_FALSE(ist_cjk(U'\u2E80'));
  EXPECT_TRUE(_passt_in_die_zeit(U" a b c \n", 0.05, 100.0));
  EXPECT_FALSE(_passt_in_die_zeit(U"a b c d", 0.05, 100.0));
}

}  // namespace
}  // namespace quorvel::speech_guard
