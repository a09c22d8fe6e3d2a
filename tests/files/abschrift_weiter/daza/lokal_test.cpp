#include "files/abschrift_weiter/daza/daza.h"

#include <gtest/gtest.h>

#include "core/text/utf.h"

namespace quorvel::abschrift_weiter::daza {
namespace {

TEST(Sprachcode, BareCodesOfLanguageTexts) {
  struct Fall {
    Json sprache;
    std::string code;
  };
  for (const Fall& f : {Fall{"de", "de"}, Fall{" pt_BR ", "pt"}, Fall{" PT-br ", "pt"}, Fall{"DE_at", "de"},
                        Fall{"", ""}, Fall{3, ""}, Fall{nullptr, ""}, Fall{"-x", ""}}) {
    EXPECT_EQ(code_von(f.sprache), f.code) << f.sprache;
  }
}

TEST(LokalSauber, EveryRuleOnItsExamples) {
  struct Fall {
    std::string ein;
    std::string sprache;
    std::string aus;
  };
  const std::vector<Fall> faelle = {
      {"Ähm, ich denke, äh, das passt.", "de", "Ich denke, das passt."},
      {"Das ist gut. Äh. Weiter geht es.", "de", "Das ist gut. Weiter geht es."},
      {"Das ist gut ähm.", "de", "Das ist gut."},
      {"Ähm.", "de", ""},
      {"ähhh hm hm", "de", ""},
      {"ähm 42", "de", "42"},
      {"Hmmhmm, ja.", "de", "Ja."},
      {"Öhm, öhm, genau.", "de", "Genau."},
      {"ÄHM JA", "de", "JA"},
      {"Um, I think, uh, yes.", "en", "I think, yes."},
      {"Um, I think, uh, yes.", "de", "Um, I think, uh, yes."},
      {"Um zehn Uhr", "de", "Um zehn Uhr"},
      {"Bonjour ehm oui", "fr", "Bonjour ehm oui"},
      {"Bonjour ehm oui", "de", "Bonjour oui"},
      {"Ähmlich und Hmm-Geräusch, um's", "de", "Ähmlich und Hmm-Geräusch, um's"},
      {"ich ich gehe nach Hause", "de", "ich gehe nach Hause"},
      {"Ich ich ich", "de", "Ich"},
      {"Das geht geht, geht nicht", "de", "Das geht nicht"},
      {"wir gehen wir gehen jetzt", "de", "wir gehen jetzt"},
      {"in der Stadt in der Stadt am Fluss", "de", "in der Stadt am Fluss"},
      {"E-Mail E-Mail schicken", "de", "E-Mail schicken"},
      {"the the end", "en", "the end"},
      {"wir wir wir wir gehen heim", "de", "wir wir gehen heim"},
      {"Test Test Test Test Test ende", "de", "Test Test ende"},
      {"Das ist sehr sehr gut", "de", "Das ist sehr sehr gut"},
      {"Ja ja ja", "de", "Ja ja ja"},
      {"Die Frau, die die Zeitung liest", "de", "Die Frau, die die Zeitung liest"},
      {"Ich habe das das gesagt", "de", "Ich habe das das gesagt"},
      {"that that is it", "en", "that that is it"},
      {"had had", "en", "had had"},
      {"5 5 Euro", "de", "5 5 Euro"},
      {"1, 2, 3", "de", "1, 2, 3"},
      {"Das geht. Geht nicht", "de", "Das geht. Geht nicht"},
      {"Straße STRASSE weiter", "de", "Straße weiter"},
      {"Hallo ,  Welt !", "de", "Hallo, Welt!"},
      {", und dann", "de", "und dann"},
      {"Er kam.. spät", "de", "Er kam. spät"},
      {"Warte...", "de", "Warte..."},
      {"Seite 5.. und", "de", "Seite 5.. und"},
      {"gut,.", "de", "gut."},
      {"Nein,, danke", "de", "Nein, danke"},
      {"gut, ähm.", "de", "gut."},
      {"  Zeile\tmit\nUmbruch  ", "de", "Zeile mit Umbruch"},
  };
  for (const Fall& f : faelle) EXPECT_EQ(sauber_lokal_satz(f.ein, f.sprache), f.aus) << f.ein << " / " << f.sprache;
  EXPECT_EQ(sauber_lokal_satz(42), "");
  EXPECT_EQ(sauber_lokal_satz(nullptr), "");
  EXPECT_EQ(sauber_lokal_satz("Ähm hallo", 7), "Hallo");
}

TEST(LokalSauber, WordsJoinAtApostrophesAndHyphensButNeverDigits) {
  const auto w = woerter(text::from_utf8("3D-Druck don't über’s E-Mail x_y STRASSE"));
  const std::vector<std::u32string> erwartet = {U"d-druck", U"don't", U"über’s", U"e-mail", U"x", U"y", U"strasse"};
  EXPECT_EQ(w, erwartet);
}

TEST(NurEntfernt, OnlyRemovalsPass) {
  struct Fall {
    std::string original;
    std::string neu;
    bool ok;
  };
  const std::vector<Fall> faelle = {
      {"ich ich gehe", "Ich gehe.", true},
      {"Ich gehe heute nicht nach Hause", "Ich gehe heute nach Hause", false},
      {"Wir brauchen 3 Stück", "Wir brauchen 4 Stück", false},
      {"Er hat 1.000 Euro", "Er hat 1000 Euro", false},
      {"a b", "b a", false},
      {"Hallo", "", false},
      {"Hallo", "42", false},
      {"eins zwei drei vier fünf", "eins zwei", true},
      {"eins zwei drei vier fünf", "eins", false},
      {"eins zwei drei vier", "eins", true},
      {"ja gut", "ja gut!!!!!!", true},
      {"ja gut", "ja gut!!!!!!!", false},
      {"Wir gehen", "Wir laufen", false},
      {"don't go there now", "go there now", false},
  };
  for (const Fall& f : faelle) EXPECT_EQ(nur_entfernt(f.original, f.neu), f.ok) << f.original << " -> " << f.neu;
}

std::vector<Json> saetze_mit(const std::string& text, int mal = 1) {
  std::vector<Json> aus;
  for (int i = 0; i < mal; ++i) aus.push_back({{"text", text}});
  return aus;
}

std::string woerter_text(const std::string& wort, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += wort + " ";
  return s;
}

TEST(SpracheSchaetzen, CountsStopWordsOfTheFirst400Sentences) {
  struct Fall {
    int de;
    int en;
    std::string sprache;
  };
  for (const Fall& f : {Fall{7, 0, ""}, Fall{8, 2, "de"}, Fall{8, 3, ""}, Fall{3, 9, "en"}, Fall{9, 9, ""},
                        Fall{0, 8, "en"}}) {
    const auto s = saetze_mit(woerter_text("Und", f.de) + woerter_text("THE", f.en) + "Haus 42 x_y");
    EXPECT_EQ(schaetze_sprache(s), f.sprache) << f.de << "/" << f.en;
  }
  std::vector<Json> spaet = saetze_mit("Haus", 400);
  for (int i = 0; i < 20; ++i) spaet.push_back({{"text", "und die der"}});
  EXPECT_EQ(schaetze_sprache(spaet), "");
  std::vector<Json> gemischt = {Json(3), Json{{"text", 5}}, Json{{"text", "und und und und und und und und"}}};
  EXPECT_EQ(schaetze_sprache(gemischt), "de");
  EXPECT_EQ(schaetze_sprache(saetze_mit("und_die der2die und1und und und und und")), "de");
}

}  // namespace
}  // namespace quorvel::abschrift_weiter::daza
