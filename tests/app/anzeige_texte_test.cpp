#include "app/fenster/anzeige_texte.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/verdrahtung/nachbarn.h"
#include "app/fenster/t_oder.h"
#include "app_test_support.h"
#include "core/text/utf.h"

namespace quorvel::start {
namespace {

class AnzeigeTexteTest : public testing::StartTest {
 protected:
  // A catalogue of `texte`; keys in `kaputt` fail on lookup.
  void katalog(verdrahtung::nachbarn::Texte texte, std::set<std::string> kaputt = {}) {
    auto& o = verdrahtung::nachbarn::alle().oberflaeche;
    o.hat = [texte, kaputt](const std::string& key) {
      if (kaputt.count(key)) throw std::runtime_error("catalogue");
      return texte.count(key) > 0;
    };
    o.t = [texte, kaputt](const std::string& key, const verdrahtung::nachbarn::Texte&) {
      if (kaputt.count(key)) throw std::runtime_error("catalogue");
      auto it = texte.find(key);
      return it == texte.end() ? key : it->second;
    };
  }
};

TEST_F(AnzeigeTexteTest, LiveDisplaysHideWholeGhostPhrasesAndNoiseOnly) {
  struct Fall {
    std::string text;
    std::optional<std::string> sprache;
    std::string gezeigt;
  };
  for (const auto& f : std::vector<Fall>{
           {" \n ", "de", ""},
           {"Vielen Dank fürs Zuschauen.", "de", ""},
           {"  Vielen Dank fürs Zuschauen.  ", "auto", ""},
           {"[Musik]", "de", ""},
           {"  Ich sage: Vielen Dank fürs Zuschauen. ", "de", "Ich sage: Vielen Dank fürs Zuschauen."},
           {" Wir treffen uns.", std::nullopt, "Wir treffen uns."},
       }) {
    EXPECT_EQ(fenster::anzeige_ohne_geist(f.text, f.sprache), f.gezeigt) << f.text;
  }
}

TEST_F(AnzeigeTexteTest, TheSeamPromptCarriesTheTailOfThePrecedingPiece) {
  EXPECT_EQ(fenster::naht_prompt(std::nullopt, std::nullopt), std::nullopt);
  EXPECT_EQ(fenster::naht_prompt(" ", " \n"), std::nullopt);
  EXPECT_EQ(fenster::naht_prompt(" Quorvel, Anna ", std::nullopt), "Quorvel, Anna");
  EXPECT_EQ(fenster::naht_prompt(std::nullopt, " und dann "), "und dann");
  EXPECT_EQ(fenster::naht_prompt("Quorvel", "und dann"), "Quorvel und dann");

  // Characters, not bytes: "ä" is one.
  const std::u32string zweihundert(200, U'ä');
  const std::string genau = std::string(200, 'x').replace(10, 1, " ");
  EXPECT_EQ(fenster::naht_prompt(std::nullopt, genau), genau);  // not longer: never cut at a blank
  EXPECT_EQ(fenster::naht_prompt(std::nullopt, std::string(300, 'a') + text::to_utf8(zweihundert)), text::to_utf8(zweihundert));

  struct Fall {
    std::size_t blank;  // within the last 200 characters
    std::size_t laenge;
  };
  for (const auto& [blank, laenge] : {Fall{12, 187}, Fall{39, 160}, Fall{40, 200}}) {
    std::string text(500, 'a');
    text[300 + blank] = ' ';
    const auto prompt = fenster::naht_prompt(std::nullopt, text);
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->size(), laenge) << blank;
  }
}

TEST_F(AnzeigeTexteTest, ThePartialTextSentenceFillsTheCountInEveryLanguage) {
  katalog({});
  EXPECT_EQ(fenster::teil_im_verlauf_text(37),
            "Die ersten 37 Wörter waren schon erkannt und stehen unter 'Letztes Diktat' - von dort kannst du sie "
            "sofort kopieren.");
  katalog({{"main.err.teil_im_verlauf", "The first {woerter} words are in the history ({woerter})."}});
  EXPECT_EQ(fenster::teil_im_verlauf_text(1234), "The first 1234 words are in the history (1234).");
  katalog({}, {"main.err.teil_im_verlauf"});
  EXPECT_THROW(fenster::teil_im_verlauf_text(3), std::runtime_error);
}

TEST_F(AnzeigeTexteTest, ThePillSentenceFallsBackStepByStepAndNeverRaises) {
  const verdrahtung::nachbarn::Texte texte{{"diktat.pille.wiederholen", "Nicht angekommen, klicken zum Wiederholen"},
                              {"diktat.pille.fehler", "Fehlgeschlagen, Details im Fenster"},
                              {"diktat.pille.klicken", "klicken zum Wiederholen"},
                              {"diktat.pille.D-101", "Kein Ton"},
                              {"diktat.pille.D-201", "Nicht erkannt"}};
  struct Fall {
    const char* name;
    std::set<std::string> kaputt;
    std::string code;
    bool wiederholbar;
    std::string satz;
  };
  const std::vector<Fall> faelle = {
      {"own sentence", {}, "D-101", false, "Kein Ton"},
      {"own sentence and the click hint", {}, "D-101", true, "Kein Ton, klicken zum Wiederholen"},
      {"D-201 to repeat: only the repeat sentence", {}, "D-201", true, "Nicht angekommen, klicken zum Wiederholen"},
      {"D-201 not to repeat", {}, "D-201", false, "Nicht erkannt"},
      {"no own key", {}, "D-999", false, "Fehlgeschlagen, Details im Fenster"},
      {"no own key, to repeat", {}, "D-999", true, "Nicht angekommen, klicken zum Wiederholen"},
      {"presence test fails", {"diktat.pille.D-101"}, "D-101", false, "Fehlgeschlagen, Details im Fenster"},
      {"click hint fails", {"diktat.pille.klicken"}, "D-101", true, "Kein Ton"},
      {"general sentence fails", {"diktat.pille.fehler"}, "D-999", false, ""},
  };
  for (const auto& f : faelle) {
    katalog(texte, f.kaputt);
    EXPECT_EQ(fenster::pille_kurz(f.code, f.wiederholbar), f.satz) << f.name;
  }
}

TEST_F(AnzeigeTexteTest, AKeyNoCatalogueHoldsShowsTheGermanFallback) {
  katalog({{"a.b", "From the catalogue"}});
  EXPECT_EQ(fenster::t_oder("a.b", "Aus dem Programm"), "From the catalogue");
  EXPECT_EQ(fenster::t_oder("a.c", "Noch {n} Minuten", {{"n", "5"}}), "Noch 5 Minuten");
}

}  // namespace
}  // namespace quorvel::start
