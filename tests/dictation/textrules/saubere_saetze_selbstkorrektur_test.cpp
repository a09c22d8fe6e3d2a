#include <gtest/gtest.h>

#include "dictation/textrules/muster.h"
#include "dictation/textrules/saubere_saetze.h"
#include "dictation/textrules/saubere_saetze_token.h"
#include "dictation/textrules/saubere_saetze_wortklassen.h"

namespace quorvel::saubere_saetze {
namespace {

using textrules::u32;
using textrules::u8;

TEST(SelfCorrection, GermanAndEnglishCases) {
  const std::tuple<const char*, const char*, const char*, int> cases[] = {
      {"de", "Ich komme am Montag, nein, am Dienstag.", "Ich komme am Dienstag.", 1},
      {"de", "Ich komme am Montag. Nein, am Dienstag.", "Ich komme am Montag. Nein, am Dienstag.", 0},
      {"de", "Ich komme am Montag... nein, am Dienstag.", "Ich komme am Dienstag.", 1},
      {"de", "Ich komme am Montag, nein... am Dienstag.", "Ich komme am Montag, nein... am Dienstag.", 0},
      {"de", "Ich komme am Montag; nein, am Dienstag.", "Ich komme am Montag; nein, am Dienstag.", 0},
      {"de", "Ich komme am Montag nein am Dienstag.", "Ich komme am Montag nein am Dienstag.", 0},
      {"de", "Ich komme am Montag oder besser am Dienstag.", "Ich komme am Dienstag.", 1},
      {"de", "Ich komme am Montag \u2014 nein \u2014 am Dienstag.", "Ich komme am Dienstag.", 1},
      {"de", "Ich komme am Montag, nein, sorry, am Dienstag.", "Ich komme am Dienstag.", 1},
      {"de", "Ich komme nicht am Montag, nein, am Dienstag.", "Ich komme nicht am Montag, nein, am Dienstag.", 0},
      {"de", "Das kostet 20 Euro, nein, 30 Euro.", "Das kostet 30 Euro.", 1},
      {"de", "Wir treffen uns um 10, nein, 11 Uhr.", "Wir treffen uns um 11 Uhr.", 1},
      {"de", "Das sind dreihundert, nein, vierhundert Euro.", "Das sind vierhundert Euro.", 1},
      {"de", "Ich nehme das rote, nein, das blaue Auto.", "Ich nehme das blaue Auto.", 1},
      {"de", "Das Auto ist rot, nein, das ist blau.", "Das Auto ist rot, nein, das ist blau.", 0},
      {"de", "Heute, nein, morgen geht es.", "Morgen geht es.", 1},
      {"de", "Montag, nein, Dienstag passt mir.", "Dienstag passt mir.", 1},
      {"de", "Am Montag, nein, am Dienstag, nein, am Mittwoch.", "Am Mittwoch.", 2},
      {"de", "Ich gehe am Montag, nein, am Dienstag ins Kino.", "Ich gehe am Montag, nein, am Dienstag ins Kino.", 0},
      {"de", "Ich gehe am Montag, nein warte, am Dienstag ins Kino.", "Ich gehe am Dienstag ins Kino.", 1},
      {"de", "Ich gehe am Montag, nein ich meine am Dienstag ins Kino.", "Ich gehe am Dienstag ins Kino.", 1},
      {"de", "Ich gehe am Montag, nein, ich meine, am Dienstag ins Kino.",
       "Ich gehe am Montag, nein, ich meine, am Dienstag ins Kino.", 0},
      {"de", "Ich treffe mich mit Vizo, nein, Maria.", "Ich treffe mich mit Vizo, nein, Maria.", 0},
      {"de", "Ich treffe mich mit Vizo, nein, mit Maria.", "Ich treffe mich mit Maria.", 1},
      {"de", "Der Chef zitierte den Satz \u201EIch komme am Montag, nein, am Dienstag\u201C w\u00F6rtlich.",
       "Der Chef zitierte den Satz \u201EIch komme am Montag, nein, am Dienstag\u201C w\u00F6rtlich.", 0},
      {"de", "Nein, das stimmt nicht.", "Nein, das stimmt nicht.", 0},
      {"de", "Ich meine, das passt.", "Ich meine, das passt.", 0},
      {"de", "Ich komme am Montag_, nein, am Dienstag.", "Ich komme am Montag_, nein, am Dienstag.", 0},
      {"en", "Let's meet on Monday, no, on Tuesday.", "Let's meet on Tuesday.", 1},
      {"en", "The meeting is on Monday, no, Tuesday is better.", "The meeting is on Monday, no, Tuesday is better.", 0},
      {"en", "I'm meeting with Vizo, no, Maria.", "I'm meeting with Maria.", 1},
      {"en", "I'm meeting Vizo, no, Maria.", "I'm meeting Vizo, no, Maria.", 0},
      {"en", "Call Peter Smith, no, John today.", "Call Peter Smith, no, John today.", 0},
      {"en", "We go to Rome, scratch that, to Paris next week.", "We go to Paris next week.", 1},
      {"en", "We go to Rome or rather to Paris.", "We go to Paris.", 1},
      {"en", "Red, no, blue is my favourite.", "Blue is my favourite.", 1},
      {"en", "I will call him, no, her tomorrow.", "I will call him, no, her tomorrow.", 0},
      {"en", "I'll arrive at 5, no, I mean, at 6.", "I'll arrive at 6.", 1},
      {"en", "Turn left, no, right at the lights.", "Turn right at the lights.", 1},
      {"en", "Open report.pdf, no, summary.docx.", "Open summary.docx.", 1},
      {"en", "No, I disagree.", "No, I disagree.", 0},
      {"en", "I said no, you said yes.", "I said no, you said yes.", 0},
      {"fr", "Ich komme am Montag, nein, am Dienstag.", "Ich komme am Montag, nein, am Dienstag.", 0},
      {"DE", "Ich komme am Montag, nein, am Dienstag.", "Ich komme am Montag, nein, am Dienstag.", 0},
      {"de", "", "", 0},
  };
  for (const auto& [code, in, out, n] : cases) {
    const auto [text, anzahl] = loese_selbstkorrektur(u32(in), u32(code));
    EXPECT_EQ(u8(text), out) << in;
    EXPECT_EQ(anzahl, n) << in;
  }
}

TEST(SelfCorrection, AtMostSixAndTheLengthLimit) {
  const auto [sechs, n] = loese_selbstkorrektur(
      U"Ich komme am Montag, nein, am Dienstag, nein, am Mittwoch, nein, am Donnerstag, nein, am "
      U"Freitag, nein, am Samstag, nein, am Sonntag, nein, am Montag.",
      U"de");
  EXPECT_EQ(sechs, U"Ich komme am Sonntag, nein, am Montag.");
  EXPECT_EQ(n, 6);
  const std::u32string satz = U"Ich komme am Montag, nein, am Dienstag.";
  const std::u32string genau = std::u32string(20000 - satz.size(), U'x') + U" " + satz.substr(1);
  EXPECT_EQ(loese_selbstkorrektur(genau, U"de").second, 1);
  EXPECT_EQ(loese_selbstkorrektur(genau + U" ", U"de").second, 0);
}

// Quoted corrections stay wherever they stand in a text near the length
// limit; the free ones between them are resolved.
TEST(SelfCorrection, QuotedMarkersAllOverALongTextStayAndTheFreeOnesAreResolved) {
  const std::u32string satz = U"Ich komme am Montag, nein, am Dienstag. ";
  const std::u32string zitat = U"\u201E" + satz.substr(0, satz.size() - 1) + U"\u201C ";
  std::u32string text, erwartet;
  for (int i = 0; i < 450; ++i) {
    const bool frei = i % 100 == 50;
    text += frei ? satz : zitat;
    erwartet += frei ? U"Ich komme am Dienstag. " : zitat;
  }
  ASSERT_LE(text.size(), 20000u);
  const auto [aufgeloest, anzahl] = loese_selbstkorrektur(text, U"de");
  EXPECT_EQ(aufgeloest, erwartet);
  EXPECT_EQ(anzahl, 4);
}

// Every marker of a long chain looks past the others to the same new words.
TEST(SelfCorrection, ALongChainOfMarkersLeadsToTheNewWords) {
  std::u32string kette;
  for (int i = 0; i < 2000; ++i) kette += U", sorry";
  EXPECT_EQ(loese_selbstkorrektur(U"Ich komme am Montag, nein" + kette + U", am Dienstag.", U"de"),
            std::make_pair(Text(U"Ich komme am Dienstag."), 1));
  EXPECT_EQ(loese_selbstkorrektur(U"Ich komme am Montag, nein" + kette + U"; am Dienstag.", U"de").second, 0);
}

TEST(WordClasses, Classes) {
  const std::pair<const char*, const char*> de[] = {
      {"20", "zahl"},        {"12:30", "zahl"},    {"1.000,50", "zahl"},  {"3.", "zahl"},
      {"dreizehn", "zahl"},  {"zweiundzwanzig", "zahl"}, {"neunhundertdreißig", "zahl"},
      {"hundertzwölf", "zahl"}, {"ein", "zahl"},   {"eine", "zahl"},     {"twenty-one", "zahl"},
      {"erste", "zahl"},     {"zweiten", "zahl"},  {"dreißigster", "zahl"}, {"21st", "zahl"},
      {"3rd", "zahl"},       {"first", "zahl"},    {"twentieth", "zahl"}, {"einsam", ""},
      {"achtung", ""},       {"one-", ""},         {"Auto", ""},          {"report.pdf", "datei"},
      {"mein_plan-2.docx", "datei"}, {"Montag", "tag"}, {"März", "monat"}, {"maerz", "monat"},
      {"rot", "farbe"},      {"rote", "farbe"},    {"roter", "farbe"},    {"blaues", "farbe"},
      {"grüne", "farbe"},    {"Rotwein", ""},      {"orangen", ""},       {"links", "richtung"},
      {"heute", "zeit"},     {"morgen", "zeit"},   {"ihn", "pronomen"},   {"it", ""},
      {"Paris", ""}};
  for (const auto& [wort, klasse] : de) EXPECT_EQ(u8(_klasse(u32(wort), U"de", false)), klasse) << wort;
  const std::pair<const char*, const char*> en[] = {
      {"Monday", "tag"}, {"Red", "farbe"}, {"Paris", "name"}, {"Vizo", "name"}, {"NASA", "name"},
      {"I", ""},         {"iPhone", ""},   {"O'Neil", ""}};
  for (const auto& [wort, klasse] : en) EXPECT_EQ(u8(_klasse(u32(wort), U"en", false)), klasse) << wort;
  EXPECT_EQ(_klasse(U"Paris", U"en", true), U"");
}

TEST(WordClasses, StemAndParallelism) {
  EXPECT_TRUE(_gleicher_stamm(U"stunde", U"stunden"));
  EXPECT_TRUE(_gleicher_stamm(U"kinder", U"kind"));
  EXPECT_TRUE(_gleicher_stamm(U"montag", U"montags"));
  EXPECT_FALSE(_gleicher_stamm(U"tag", U"tage"));
  EXPECT_FALSE(_gleicher_stamm(U"haus", U"hausaufgabe"));
  const auto p = [](const char* a, const char* b, const char16_t* code = u"de", bool anfang = false) {
    const std::u32string c = code[0] == u'd' ? U"de" : U"en";
    return _parallel(_zerlege(u32(a)), _zerlege(u32(b)), c, anfang);
  };
  EXPECT_TRUE(p("am Montag", "am Dienstag"));
  EXPECT_TRUE(p("eine Stunde", "zwei Stunden"));
  EXPECT_TRUE(p("am 3. März", "am 4. März"));
  EXPECT_TRUE(p("im Süden", "im Norden"));
  EXPECT_FALSE(p("Montag", "Montag"));
  EXPECT_FALSE(p("zwei Stunden", "drei Minuten"));
  EXPECT_FALSE(p("mit dem alten Auto", "mit dem neuen Auto"));
  EXPECT_FALSE(p("Vizo", "Maria"));
  EXPECT_TRUE(p("Vizo", "Maria", u"en"));
  EXPECT_TRUE(p("red car", "blue car", u"en"));
  EXPECT_FALSE(p("meet Vizo", "meet Maria", u"en"));
  EXPECT_FALSE(p("Peter", "Paul", u"en", true));
}

}  // namespace
}  // namespace quorvel::saubere_saetze
