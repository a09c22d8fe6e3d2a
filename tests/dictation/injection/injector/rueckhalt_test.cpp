#include "dictation/injection/injector/rueckhalt.h"

#include <gtest/gtest.h>

#include "core/text/utf.h"

namespace quorvel::injector {
namespace {

struct Fall {
  std::string name;
  std::u32string text;
  std::u32string vorlauf;
  Lauf lauf;
  std::u32string wartet;  // the tail of `text` that stays back
};

class Rueckhalt : public testing::TestWithParam<Fall> {};

TEST_P(Rueckhalt, HoldsBackOnlyTheTailThatMayStillGrow) {
  const auto& fall = GetParam();
  const std::size_t ab = rueckhalt_ab(fall.text, fall.vorlauf, fall.lauf);
  ASSERT_LE(ab, fall.text.size());
  EXPECT_EQ(text::to_utf8(fall.text.substr(ab)), text::to_utf8(fall.wartet));
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, Rueckhalt,
    testing::Values(Fall{"Leer", U"", U"", {}, U""},
                    Fall{"Ausruf", U"Hallo!", U"", {}, U""},
                    Fall{"Punkt", U"Tee.", U"", {}, U""},
                    Fall{"Blanks", U"Hallo  ", U"", {}, U""},
                    Fall{"DoppelL", U"Ball", U"", {}, U"ll"},
                    Fall{"Nullen", U"100", U"", {}, U"00"},
                    Fall{"NurPunkte", U"......", U"", {}, U"......"},
                    Fall{"EmojiPaar", U"Tee \U0001F600\U0001F600", U"", {}, U"\U0001F600\U0001F600"},
                    Fall{"LaufUeberDieNaht", U"l", U"Bal", {U'l', 1}, U"l"},
                    Fall{"LaufEndetNachDerNaht", U"la", U"Bal", {U'l', 1}, U""},
                    Fall{"SehrSehrMitBlank", U"sehr sehr ", U"", {}, U"sehr sehr "},
                    Fall{"SehrSehrGut", U"sehr sehr gut.", U"", {}, U""},
                    Fall{"SchreibungSchliesstNicht", U"Hallo hallo.", U"", {}, U"Hallo hallo."},
                    Fall{"BegonneneGruppe", U"Das ist gut. Das", U"", {}, U"Das"},
                    Fall{"BegonneneDreiergruppe", U"und so weiter und so", U"", {}, U"und so"},
                    Fall{"ZweiGanzeGruppen", U"und so weiter und so weiter", U"", {}, U"und so weiter und so weiter"},
                    Fall{"AngeschnittenesWort", U"Ich habe die Datei d", U"", {}, U"d"},
                    Fall{"FertigesWort", U"Ich habe die Datei d ", U"", {}, U""},
                    Fall{"WortMitKomma", U"wirklich empfehlen wuerdest. Bitte gucke wirklich, ", U"", {},
                         U"wirklich, "},
                    Fall{"SechsWoerterBegonnen", U"Vorschlaege, finde irgendwie mindestens zehn coole Vor", U"", {},
                         U"Vor"},
                    Fall{"WiederholungImFenster", U"sehr", U"Das ist sehr sehr ", {U' ', 1}, U"sehr"},
                    Fall{"WiederholungImFensterGeschlossen", U"gut", U"Das ist sehr sehr ", {U' ', 1}, U""},
                    Fall{"EinzelnesWort", U"Haus", U"", {}, U""},
                    Fall{"LaufUndWiederholung", U"Hallo hallo!!", U"", {}, U"Hallo hallo!!"},
                    Fall{"WiederholungVorLauf", U"Ja. Na ja ja..", U"", {}, U"ja ja.."}),
    [](const auto& info) { return info.param.name; });

TEST(LaufRueckhalt, OverTheSeamOnlyWhenThePieceIsAllRun) {
  EXPECT_EQ(_lauf_rueckhalt(U"l", {U'l', 1}), 0u);
  EXPECT_EQ(_lauf_rueckhalt(U"al", {U'l', 1}), 2u);
  EXPECT_EQ(_lauf_rueckhalt(U"l", {U'l', -3}), 1u);
  EXPECT_EQ(_wiederholung_rueckhalt(U"Haus"), 4u);
}

}  // namespace
}  // namespace quorvel::injector
