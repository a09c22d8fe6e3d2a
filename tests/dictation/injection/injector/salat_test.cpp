#include "dictation/injection/injector/salat.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <stdexcept>

#include "dictation/injection/injector/uebersetzung.h"

namespace quorvel::injector {
namespace {

template <typename Text>
Text mal(const Text& stueck, int n) {
  Text text;
  for (int i = 0; i < n; ++i) {
    text += stueck;
  }
  return text;
}
std::string mal(const char* stueck, int n) { return mal(std::string(stueck), n); }
std::u32string mal32(const char32_t* stueck, int n) { return mal(std::u32string(stueck), n); }

std::string satz_zeichen(int lauf) { return fmt::format(fmt::runtime(MELDUNG_SALAT), fmt::arg("lauf", lauf)); }
std::string satz_wort(const std::string& wortlaut, int n) {
  return fmt::format(fmt::runtime(MELDUNG_SALAT_WORT), fmt::arg("wortlaut", wortlaut), fmt::arg("mal", n));
}
std::string zeile_zeichen(int lauf) {
  return fmt::format("ein Zeichen steht {} mal hintereinander (Grenze 24), davon 0 im Fenster", lauf);
}
std::string zeile_wort(int n, int wie_oft) {
  return fmt::format("eine Gruppe aus {} Wort/Woertern steht {} mal hintereinander (Grenze {}), davon 0 Zeichen im "
                     "Fenster",
                     n, wie_oft, n == 1 ? 20 : 8);
}

struct GanzerFall {
  std::string name;
  std::string text;
  std::string meldung;  // empty: passes
  std::string protokoll;
};

class GanzesDiktat : public testing::TestWithParam<GanzerFall> {};

// The one-shot delivery hands in the whole dictation as UTF-8 and nothing
// before it; every count in the sentence is a count of characters.
TEST_P(GanzesDiktat, RefusesRunsAndLoopsWholeAndNamesThem) {
  const auto befund = salatbefund(GetParam().text);
  EXPECT_EQ(befund.meldung, GetParam().meldung);
  EXPECT_EQ(befund.protokoll, GetParam().protokoll);
  EXPECT_EQ(static_cast<bool>(befund), !GetParam().meldung.empty());
}

const std::string sieben = "eins zwei drei vier fuenf sechs sieben ";
const std::string lang = "donaudampfschifffahrt kapitaensmuetze elektrizitaetswerk ";

INSTANTIATE_TEST_SUITE_P(
    Faelle, GanzesDiktat,
    testing::Values(
        GanzerFall{"Leer", "", "", ""},
        GanzerFall{"DreiundzwanzigX", mal("x", 23), "", ""},
        GanzerFall{"VierundzwanzigX", mal("x", 24), satz_zeichen(24), zeile_zeichen(24)},
        GanzerFall{"DreissigPunkte", "Gut" + mal(".", 30), satz_zeichen(30), zeile_zeichen(30)},
        GanzerFall{"DreissigStriche", mal("-", 30), satz_zeichen(30), zeile_zeichen(30)},
        GanzerFall{"DreissigLeerzeichen", "a" + mal(" ", 30) + "b", "", ""},
        GanzerFall{"DreissigZeilen", "a" + mal("\n", 30) + mal("\t", 30) + "b", "", ""},
        GanzerFall{"EmojiZaehltEinmal", mal("\U0001F600", 24), satz_zeichen(24), zeile_zeichen(24)},
        GanzerFall{"DreiundzwanzigEmoji", mal("\U0001F600", 23), "", ""},
        GanzerFall{"SehrNeunzehn", mal("sehr ", 19), "", ""},
        GanzerFall{"SehrZwanzig", mal("sehr ", 20), satz_wort("sehr", 20), zeile_wort(1, 20)},
        // Sixteen times one word is never read as eight times the pair.
        GanzerFall{"SehrSechzehnIstKeinPaar", mal("sehr ", 16), "", ""},
        GanzerFall{"GruppeSieben", mal("das ist gut ", 7), "", ""},
        GanzerFall{"GruppeAcht", mal("das ist gut ", 8), satz_wort("das ist gut", 8), zeile_wort(3, 8)},
        GanzerFall{"SchreibungUndSatzzeichenZaehlenNicht", mal("Ja, ja. JA! ja ", 5), satz_wort("ja", 20),
                   zeile_wort(1, 20)},
        GanzerFall{"WeitesteGegenEigeneGrenze", mal("a b ", 9) + "x " + mal("ja ", 12), satz_wort("a b", 9),
                   zeile_wort(2, 9)},
        GanzerFall{"SiebenWoerterWerdenNichtGeprueft", mal(sieben, 30), "", ""},
        GanzerFall{"Zahlen", mal("1 ", 20), satz_wort("1", 20), zeile_wort(1, 20)},
        GanzerFall{"KommaTrenntZahlen", mal("2,5 ", 8), satz_wort("2 5", 8), zeile_wort(2, 8)},
        GanzerFall{"UnterstrichTrennt", mal("x_", 20), satz_wort("x", 20), zeile_wort(1, 20)},
        GanzerFall{"EmojiTrennt", mal("ja\U0001F600", 20), satz_wort("ja", 20), zeile_wort(1, 20)},
        GanzerFall{"Kyrillisch", mal("Привет ", 20), satz_wort("привет", 20), zeile_wort(1, 20)},
        GanzerFall{"LangerWortlautGekuerzt", mal(lang, 8), satz_wort("donaudampfschifffahrt kapitaensmuetze el…", 8),
                   zeile_wort(3, 8)},
        GanzerFall{"LaufVorSchleife", mal("sehr ", 20) + mal("!", 24), satz_zeichen(24), zeile_zeichen(24)}),
    [](const auto& info) { return info.param.name; });

TEST(Laufmass, CarriesWhitespaceRunsWithoutMeasuringThemAndMeasuresOverTheSeam) {
  EXPECT_EQ(_laufmass(U"").hoechst, 0);
  EXPECT_EQ(_laufmass(U"").ende, Lauf{});
  const auto dreiundzwanzig = _laufmass(mal32(U"x", 23));
  EXPECT_EQ(dreiundzwanzig.hoechst, 23);
  EXPECT_EQ(dreiundzwanzig.ende, (Lauf{U'x', 23}));
  const auto blanks = _laufmass(U"ab     ");
  EXPECT_EQ(blanks.hoechst, 1);
  EXPECT_EQ(blanks.ende, (Lauf{U' ', 5}));
  const auto ueber_naht = _laufmass(mal32(U"x", 12) + U"y", {U'x', 12});
  EXPECT_EQ(ueber_naht.hoechst, 24);
  EXPECT_EQ(ueber_naht.ende, (Lauf{U'y', 1}));
  EXPECT_EQ(_laufmass(U"a", {U'x', 30}).hoechst, 30);
  EXPECT_EQ(_laufmass(U"a", {U' ', 30}).hoechst, 1);
}

TEST(Wortstellen, LettersOfEveryScriptAndNumbersMakeWordsAnythingElseSeparates) {
  const auto stellen = _wortstellen(U"Äpfel_2,5 x\u0301y \U0001F600Straße");
  std::vector<std::u32string> woerter;
  for (const auto& s : stellen) {
    woerter.push_back(s.wort);
  }
  EXPECT_EQ(woerter, (std::vector<std::u32string>{U"äpfel", U"2", U"5", U"x", U"y", U"straße"}));
  EXPECT_EQ(stellen.back().start, 15u);
  EXPECT_EQ(stellen.back().ende, 21u);
}

// The stream's sentences come from the interface's translation; this one
// writes the key and its values, so a test sees which sentence was chosen.
class StromSalat : public testing::Test {
 protected:
  void SetUp() override {
    setze_uebersetzer([](const std::string& key, const Werte& werte) {
      std::string text = key;
      for (const auto& [name, wert] : werte) {
        text += " " + name + "=" + wert;
      }
      return text;
    });
  }
  void TearDown() override { setze_uebersetzer({}); }
};

struct StromFall {
  std::string name;
  std::u32string text;
  Lauf lauf;
  std::u32string fenster;  // its last characters are also the stream's `vorlauf`
  std::string meldung;
  std::string protokoll;
};

class StromFaelle : public StromSalat, public testing::WithParamInterface<StromFall> {};

TEST_P(StromFaelle, ToldHowMuchOfTheWindowIsCorrect) {
  const auto& fall = GetParam();
  const auto befund = salatbefund(fall.text, fall.lauf, fall.fenster, fall.fenster);
  EXPECT_EQ(befund.meldung, fall.meldung);
  EXPECT_EQ(befund.protokoll, fall.protokoll);
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, StromFaelle,
    testing::Values(
        StromFall{"LaufUeberDieNahtGehoertZumFenster", mal32(U"x", 12) + U"y", {U'x', 12}, U"Tee " + mal32(U"x", 12),
                  "inject.salat.strom_zeichen_rest falsch=12 lauf=24 zeichen=16",
                  "ein Zeichen steht 24 mal hintereinander (Grenze 24), davon 12 im Fenster"},
        StromFall{"LaufImStueckLaesstDasFensterRichtig", U"ab" + mal32(U"x", 30), {U'y', 2}, U"Tee yy",
                  "inject.salat.strom_zeichen lauf=30 zeichen=6",
                  "ein Zeichen steht 30 mal hintereinander (Grenze 24), davon 0 im Fenster"},
        StromFall{"ErstesStueckOhneFenster", mal32(U"x", 30), {}, U"", satz_zeichen(30), zeile_zeichen(30)},
        StromFall{"SchleifeAbGeschnittenemWort", U"t" + mal32(U" das ist gut", 7), {U'u', 1},
                  U"Ich sage das ist gut das ist gu",
                  "inject.salat.strom_wort_rest falsch=22 mal=9 wortlaut=das ist gut zeichen=31",
                  "eine Gruppe aus 3 Wort/Woertern steht 9 mal hintereinander (Grenze 8), davon 22 Zeichen im Fenster"},
        StromFall{"SchleifeUeberVieleStuecke", mal32(U"sehr ", 5), {U' ', 1}, U"Nun: " + mal32(U"sehr ", 15),
                  "inject.salat.strom_wort_rest falsch=75 mal=20 wortlaut=sehr zeichen=80",
                  "eine Gruppe aus 1 Wort/Woertern steht 20 mal hintereinander (Grenze 20), davon 75 Zeichen im "
                  "Fenster"},
        StromFall{"FensterEndetAusserhalbDerSchleife", mal32(U" sehr", 20), {U't', 1}, U"Hallo Welt",
                  "inject.salat.strom_wort mal=20 wortlaut=sehr zeichen=10",
                  "eine Gruppe aus 1 Wort/Woertern steht 20 mal hintereinander (Grenze 20), davon 0 Zeichen im "
                  "Fenster"},
        StromFall{"EmojiLaufUeberDieNaht", mal32(U"\U0001F600", 21) + U"a", {U'\U0001F600', 3},
                  U"Ja \U0001F600\U0001F600\U0001F600", "inject.salat.strom_zeichen_rest falsch=3 lauf=24 zeichen=6",
                  "ein Zeichen steht 24 mal hintereinander (Grenze 24), davon 3 im Fenster"}),
    [](const auto& info) { return info.param.name; });

TEST_F(StromSalat, OnlyTheEmittedTailIsSearchedForLoops) {
  // Far back in the window the loop no longer counts; the tail passed as
  // `vorlauf` is what the word measure sees.
  EXPECT_FALSE(salatbefund(mal32(U"sehr ", 5), {U' ', 1}, U"", mal32(U"sehr ", 15)));
  EXPECT_TRUE(salatbefund(mal32(U"sehr ", 5), {U' ', 1}, mal32(U"sehr ", 15), mal32(U"sehr ", 15)));
}

TEST(Uebersetzung, WithoutTranslationOrWhenItFailsTheKeyStands) {
  EXPECT_EQ(t("inject.salat.strom_wort", {{"mal", "3"}}), "inject.salat.strom_wort");
  setze_uebersetzer([](const std::string&, const Werte&) -> std::string { throw std::runtime_error("kaputt"); });
  EXPECT_EQ(t("inject.weg.bild"), "inject.weg.bild");
  setze_uebersetzer({});
}

}  // namespace
}  // namespace quorvel::injector
