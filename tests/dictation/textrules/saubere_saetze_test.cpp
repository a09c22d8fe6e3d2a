#include "dictation/textrules/saubere_saetze.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "dictation/textrules/muster.h"
#include "dictation/textrules/saubere_saetze_token.h"

namespace quorvel::saubere_saetze {
namespace {

using textrules::u32;
using textrules::u8;

std::string tokens(const char* text) {
  std::string out;
  for (const Tok& t : _zerlege(u32(text))) out += (out.empty() ? "" : "|") + u8(t.text);
  return out;
}

TEST(Tokeniser, SixAlternativesInOrder) {
  const std::pair<const char*, const char*> cases[] = {
      {"Am 3. Mai, nein, am 4. Mai", "Am|3.|Mai|,|nein|,|am|4.|Mai"},
      {"am 3.Mai", "am|3.|Mai"},
      {"am 3. Maierhofer", "am|3|.|Maierhofer"},
      {"am 3. Maerz", "am|3|.|Maerz"},
      {"1.000,50 Euro um 12:30 Uhr", "1.000,50|Euro|um|12:30|Uhr"},
      {"Kapitel 2.3.4", "Kapitel|2.3.4"},
      {"z.B. und U.S.A.", "z.B.|und|U.S.A."},
      {"ca. Dr.", "ca|.|Dr|."},
      {"bericht.pdf und mein_plan-2.docx", "bericht.pdf|und|mein_plan-2.docx"},
      {"plan.final.txt", "plan.final|.|txt"},
      {"x1.5", "x1|.|5"},
      {"123. Mai", "123|.|Mai"},
      {"Ende.Anfang", "Ende|.|Anfang"},
      {"Ende.Aber", "Ende.Aber"},
      {"3-mal", "3|-|mal"},
      {"3.mp3", "3|.|mp3"},
      {"E-Mail, don't, geht\u2019s", "E-Mail|,|don't|,|geht\u2019s"},
      {"foo_bar", "foo|bar"},
      {"\u2026--", "\u2026|-|-"},
      {"am 3. MÄRZ", "am|3.|MÄRZ"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(tokens(in), out) << in;
  const auto toks = _zerlege(U"MÄRZ „x");
  EXPECT_EQ(toks[0].klein, U"märz");
  EXPECT_TRUE(toks[0].ist_wort());
  EXPECT_FALSE(toks[1].ist_wort());
}

TEST(Tokeniser, LongNumbersWordsAndAbbreviationsAreOneToken) {
  for (const std::u32string& teil : {std::u32string(U"1,"), std::u32string(U"a-"), std::u32string(U"a.")}) {
    std::u32string lang;
    for (int i = 0; i < 100000; ++i) lang += teil;
    lang += U"1";
    EXPECT_LE(_zerlege(lang).size(), 2u);
  }
}

TEST(QuotationTest, MarksFlipWhicheverWayTheyFace) {
  const std::vector<bool> t = _anfuehrung_bis(U"\u201EZitat\u201C danach");
  ASSERT_EQ(t.size(), 15u);
  EXPECT_FALSE(t[0]);
  EXPECT_TRUE(t[1]);
  EXPECT_TRUE(t[6]);
  EXPECT_FALSE(t[7]);
  EXPECT_FALSE(t[14]);
  EXPECT_EQ(_anfuehrung_bis(U""), std::vector<bool>{false});
  EXPECT_TRUE(_anfuehrung_bis(U"\u2018single\u2019 and on")[12]);
  EXPECT_TRUE(_anfuehrung_bis(U"a \" b").back());
}

struct Schnitt {
  const char* text;
  std::vector<std::pair<const char*, int>> woerter;  // word to cut and which occurrence
  SchnittOptionen optionen;
  const char* erwartet;
};

std::vector<Stelle> stellen_von(const std::u32string& text,
                                const std::vector<std::pair<const char*, int>>& woerter) {
  std::vector<Stelle> out;
  for (const auto& [wort, nr] : woerter) {
    const std::u32string w = u32(wort);
    std::size_t pos = text.find(w);
    for (int i = 0; i < nr; ++i) pos = text.find(w, pos + 1);
    out.emplace_back(pos, pos + w.size());
  }
  return out;
}

TEST(CuttingWithRepair, PunctuationAroundTheCut) {
  const SchnittOptionen de;
  const SchnittOptionen ohne{.sprache = U"", .gross = false};
  const SchnittOptionen en_partikel{.sprache = U"en", .rechtskomma_mit = false};
  const SchnittOptionen mitten{.textanfang = false};
  const Schnitt cases[] = {
      {"Ich habe, äh, das gemacht.", {{"äh", 0}}, de, "Ich habe das gemacht."},
      {"Äh... dann gehe ich.", {{"Äh", 0}}, de, "Dann gehe ich."},
      {"Äh. Dann gehe ich.", {{"Äh", 0}}, de, "Dann gehe ich."},
      {"Äh… was?", {{"Äh", 0}}, de, "Was?"},
      {"Hm? Ja.", {{"Hm", 0}}, de, "Hm? Ja."},
      {"Äh, ähm, ich komme.", {{"Äh", 0}, {"ähm", 0}}, de, "Ich komme."},
      {"Äh, ähm, ich komme.", {{"Äh", 0}, {"ähm", 0}}, ohne, "ich komme."},
      {"Ja, äh, ich komme.", {{"äh", 0}}, de, "Ja, ich komme."},
      {"Gut, äh, dann eben nicht.", {{"äh", 0}}, de, "Gut, dann eben nicht."},
      {"Wir, äh, gehen.", {{"äh", 0}}, de, "Wir gehen."},
      {"Ich weiß, äh, dass du kommst.", {{"äh", 0}}, de, "Ich weiß, dass du kommst."},
      {"Das ist der Mann, äh, der das gemacht hat.", {{"äh", 0}}, de,
       "Das ist der Mann, der das gemacht hat."},
      {"Ich sah Peter, äh, der kam.", {{"äh", 0}}, de, "Ich sah Peter der kam."},
      {"I think, uh, we should go.", {{"uh", 0}}, {.sprache = U"en"}, "I think we should go."},
      {"I was there, uh, we left.", {{"uh", 0}}, {.sprache = U"en"}, "I was there, we left."},
      {"I was there, uh, we left.", {{"uh", 0}}, ohne, "I was there, we left."},
      {"(äh das)", {{"äh", 0}}, de, "(das)"},
      {"我们嗯去", {{"嗯", 0}}, de, "我们去"},
      {"Äh.", {{"Äh", 0}}, de, "Äh."},
      {"Das war es, äh", {{"äh", 0}}, de, "Das war es"},
      {"Das war es, äh.", {{"äh", 0}}, de, "Das war es."},
      {"Äh, und dann.", {{"Äh", 0}}, de, "Und dann."},
      {"Äh, und dann.", {{"Äh", 0}}, mitten, "und dann."},
      {"You know, it works.", {{"You know", 0}}, en_partikel, "It works."},
      {"You know, it works.", {{"You know", 0}}, {.sprache = U"en", .gross = false, .rechtskomma_mit = false},
       "it works."},
      {"Das Problem ist halt, dass es klemmt.", {{"halt", 0}}, {.rechtskomma_mit = false},
       "Das Problem ist, dass es klemmt."},
      {"Das Problem ist halt, dass es klemmt.", {{"halt", 0}}, de, "Das Problem ist, dass es klemmt."},
      {"Gut. Äh. Dann.", {{"Äh", 0}}, de, "Gut. Dann."},
      {"Ich äh-ähm komme.", {{"äh-ähm", 0}, {"äh", 0}}, de, "Ich komme."},
  };
  for (const Schnitt& c : cases) {
    const std::u32string text = u32(c.text);
    EXPECT_EQ(u8(entferne_stellen(text, stellen_von(text, c.woerter), c.optionen)), c.erwartet)
        << c.text;
  }
  EXPECT_EQ(entferne_stellen(U"", {{0, 1}}), U"");
  EXPECT_EQ(entferne_stellen(U"abc", {}), U"abc");
  EXPECT_EQ(entferne_stellen(U"ab cd", {{9, 2}, {4, 99}}), U"ab c");
}

// The empty language code takes the clause openers of both lists; another
// code takes none, only the address rule.
TEST(CuttingWithRepair, CommaDecisionByLanguage) {
  struct Fall {
    std::u32string_view vor, nach, sprache;
    bool komma;
  };
  const Fall faelle[] = {
      {U"Ich weiß ", U" dass du kommst", U"", true},
      {U"It failed ", U" because it broke", U"", true},
      {U"Ich weiß", U"dass du kommst", U"fr", false},
      {U"Ja", U"ich komme", U"fr", true},
      {U"Ich weiß", U"123", U"de", false},
      {U"I think", U"we go", U"", false},
  };
  for (const Fall& f : faelle) EXPECT_EQ(_braucht_komma(f.vor, f.nach, f.sprache), f.komma) << u8(f.nach);
}

// Cutting all runs at once gives what one cut after the other gives, from the
// last run to the first, also where runs stand close together.
TEST(CuttingWithRepair, AllRunsAtOnceEqualOneAfterTheOther) {
  const char* texte[] = {
      "Ja, äh, ich komme äh. Äh, dann äh, dass du kommst, äh",
      "äh äh, äh... äh? äh, Mann, äh, der kam. (äh) 我们嗯去嗯",
      "Also halt sozusagen, halt, ja äh, äh",
      "x äh,äh ,äh.äh…äh y",
      "halt halt halt, halt. halt halt",
  };
  for (const char* roh : texte) {
    const std::u32string text = u32(roh);
    std::vector<Stelle> stellen;
    for (const char32_t* wort : {U"äh", U"Äh", U"嗯", U"halt", U"sozusagen"}) {
      const std::u32string w = wort;
      for (std::size_t p = text.find(w); p != std::u32string::npos; p = text.find(w, p + 1)) {
        stellen.emplace_back(p, p + w.size());
      }
    }
    std::sort(stellen.begin(), stellen.end());
    for (const bool komma_mit : {true, false}) {
      const SchnittOptionen o{.rechtskomma_mit = komma_mit};
      std::u32string einzeln = text;
      for (auto it = stellen.rbegin(); it != stellen.rend(); ++it) {
        einzeln = entferne_stellen(einzeln, {*it}, o);
      }
      EXPECT_EQ(u8(schneide_einzeln(text, stellen, o)), u8(einzeln)) << roh;
    }
  }
}

TEST(FillerParticles, OnlyWhereSurelyDispensable) {
  const std::tuple<const char*, const char*, const char*, int> cases[] = {
      {"de", "Das ist halt so.", "Das ist so.", 1},
      {"de", "Das Problem ist halt, dass es klemmt.", "Das Problem ist, dass es klemmt.", 1},
      {"de", "Man muss halt, na ja, sehen.", "Man muss, na ja, sehen.", 1},
      {"de", "Halt! Stehen bleiben.", "Halt! Stehen bleiben.", 0},
      {"de", "Bitte halt still.", "Bitte halt still.", 0},
      {"de", "Er soll halt den Mund halten.", "Er soll halt den Mund halten.", 0},
      {"de", "Er hält, halt, nicht an.", "Er hält, halt, nicht an.", 0},
      {"de", "halt", "halt", 0},
      {"de", "Das ist sozusagen der Plan.", "Das ist der Plan.", 1},
      {"de", "Er ist, sozusagen, der Chef.", "Er ist der Chef.", 1},
      {"de", "Das Wort sozusagen ist ein Füllwort.", "Das Wort sozusagen ist ein Füllwort.", 0},
      {"de", "Sozusagen ist das fertig.", "Sozusagen ist das fertig.", 0},
      {"de", "Er sagte \u201Edas ist halt so\u201C und ging.", "Er sagte \u201Edas ist halt so\u201C und ging.", 0},
      {"en", "You know, it works.", "It works.", 1},
      {"en", "It works, you know.", "It works.", 1},
      {"en", "I mean, it's fine.", "It's fine.", 1},
      {"en", "Kind of, yes.", "Yes.", 1},
      {"en", "It was, like, great.", "It was great.", 1},
      {"en", "Do you know, what happened?", "Do you know, what happened?", 0},
      {"en", "I like it.", "I like it.", 0},
      {"en", "It works. You know.", "It works. You know.", 0},
      {"fr", "Das ist halt so.", "Das ist halt so.", 0},
      {"de", "", "", 0},
  };
  for (const auto& [code, in, out, n] : cases) {
    const auto [text, anzahl] = entferne_fuellpartikel(u32(in), u32(code));
    EXPECT_EQ(u8(text), out) << in;
    EXPECT_EQ(anzahl, n) << in;
  }
}

}  // namespace
}  // namespace quorvel::saubere_saetze
