#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/text/chars.h"
#include "dictation/nachbearbeitung_modell/probe.h"
#include "dictation/textrules/muster.h"

namespace quorvel::nachbearbeitung_modell {
namespace {

const Stufe& LEICHT = STUFEN[0];
const Stufe& GRUENDLICH = STUFEN[1];
const Stufe& SEHR = STUFEN[2];

std::u32string woerter_text(std::size_t n, std::u32string_view wort = U"wort") {
  std::u32string t;
  for (std::size_t i = 0; i < n; ++i) t += (i == 0 ? U"" : U" ") + std::u32string(wort);
  return t;
}

TEST(Ausgabeprobe, CasesOfTheComparisonForm) {
  struct Fall {
    std::u32string alt, neu;
    std::string grund;
  };
  const Fall faelle[] = {
      {U"wir kaufen drei aepfel und gehen", U"Wir kaufen 3 Aepfel. Und gehen.", ""},
      {U"wir kaufen 3 aepfel", U"Wir kaufen drei Aepfel.", ""},
      {U"dreissig oder dreißig", U"30, oder 30", ""},
      {U"die strasse", U"Die Straße.", ""},
      {U"die Straße", U"DIE STRASSE", ""},
      {U"das ist eine E-Mail", U"Das ist eine E Mail.", ""},
      {U"wir gehen heim", U"Wir gehen heim jetzt", "mehr Woerter als vorher (3 -> 4)"},
      {U"wir gehen heim", U"Wir heim gehen.", "Woerter veraendert oder umgestellt"},
      {U"wir gehen heim", U"Wir laufen heim.", "Woerter veraendert oder umgestellt"},
      {U"wir gehen heim", U"Wir gehenheim.", "Woerter veraendert oder umgestellt"},
      {U"wir gehen heim", U"Wir gehen.", "1 Woerter gestrichen, erlaubt sind 0"},
      {U"wir gehen heim", U"", "leer"},
      {U"wir gehen heim", U" \n\t", "leer"},
      {U"wir gehen heim", U"...", "3 Woerter gestrichen, erlaubt sind 0"},
      {U"", U"...", ""},
  };
  for (const auto& f : faelle) {
    for (const Stufe* st : {&LEICHT, &GRUENDLICH}) {
      EXPECT_EQ(probe(f.alt, f.neu, *st), f.grund) << textrules::u8(f.neu) << " " << st->schluessel;
    }
  }
}

TEST(Ausgabeprobe, DroppingOnlyAtTheMostThoroughLevelAndAtMostASeventh) {
  const auto vierzehn = woerter_text(14);
  EXPECT_EQ(probe(vierzehn, woerter_text(12), SEHR), "");
  EXPECT_EQ(probe(vierzehn, woerter_text(11), SEHR), "3 Woerter gestrichen, erlaubt sind 2");
  EXPECT_EQ(probe(woerter_text(6), woerter_text(5), SEHR), "1 Woerter gestrichen, erlaubt sind 0");
  EXPECT_EQ(probe(woerter_text(7), woerter_text(6), SEHR), "");
  EXPECT_EQ(probe(woerter_text(100), woerter_text(86), SEHR), "");
  EXPECT_EQ(probe(woerter_text(100), woerter_text(85), SEHR), "15 Woerter gestrichen, erlaubt sind 14");
  EXPECT_EQ(probe(vierzehn, woerter_text(13), GRUENDLICH), "1 Woerter gestrichen, erlaubt sind 0");
}

TEST(Befund, OpenEndOrOverlongSentence) {
  const auto fuenfundzwanzig = woerter_text(25);
  struct Fall {
    std::u32string text;
    bool befund;
  };
  const Fall faelle[] = {
      {U"Hallo.", false},
      {U"Hallo", true},
      {U"   ", false},
      {U"", false},
      {U"Und dann\u2026", false},
      {U"Wirklich?!", false},
      {fuenfundzwanzig + U".", false},
      {fuenfundzwanzig + U" wort.", true},
      {U"Kurz. " + fuenfundzwanzig + U" wort! Kurz.", true},
  };
  for (const auto& f : faelle) EXPECT_EQ(hat_befund(f.text), f.befund) << textrules::u8(f.text);
}

TEST(LohntSich, WordsAndFindingPerLevel) {
  EXPECT_FALSE(lohnt_sich(woerter_text(11), &GRUENDLICH));
  EXPECT_TRUE(lohnt_sich(woerter_text(12) + U".", &GRUENDLICH));
  EXPECT_FALSE(lohnt_sich(woerter_text(5), &SEHR));
  EXPECT_TRUE(lohnt_sich(woerter_text(6) + U".", &SEHR));
  std::u32string kurz_saetze;
  for (int i = 0; i < 6; ++i) kurz_saetze += U"Das sind fuenf Woerter hier. ";
  EXPECT_FALSE(lohnt_sich(kurz_saetze, &LEICHT));
  EXPECT_FALSE(lohnt_sich(kurz_saetze));
  const auto offen = std::u32string(text::rstrip(kurz_saetze)).substr(0, kurz_saetze.size() - 2);
  EXPECT_TRUE(lohnt_sich(offen, &LEICHT));
  EXPECT_TRUE(lohnt_sich(offen));
}

// Seeded random German dictations: every answer that keeps the words (up to
// case, ß/ss and number word against digits, with any marks and spaces
// between them) passes; every answer with a word added, changed, swapped or
// two words joined fails; deletions pass only within the allowance.
class Zufallstexte : public ::testing::Test {
 protected:
  struct Zahl {
    std::u32string wort, ziffern;
  };
  const std::vector<std::u32string> worte = {
      U"straße", U"Fuß",   U"müssen",  U"Größe", U"Ärger",  U"über", U"heute", U"wir",
      U"Ticket", U"geht",  U"s",       U"E",     U"Mail",   U"Maß",  U"dass",  U"Schloss",
      U"Öl",     U"gießen", U"Quartal", U"und",  U"Zahlen", U"ein",  U"Tür",   U"weiß"};
  const std::vector<Zahl> zahlen = {{U"drei", U"3"},     {U"zwölf", U"12"},
                                    {U"dreißig", U"30"}, {U"einundzwanzig", U"21"},
                                    {U"hundert", U"100"}, {U"null", U"0"}};
  const std::vector<std::u32string> fremd = {U"Quatsch", U"Banane", U"niemals", U"sieben"};
  const std::vector<std::u32string> trenner = {U" ", U", ", U"-", U"'", U". ", U" – ", U"?\n", U": "};
  std::mt19937 zufall;

  std::size_t wahl(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(zufall); }

  std::vector<std::u32string> ziehe_woerter(std::size_t n) {
    std::vector<std::u32string> liste;
    for (std::size_t i = 0; i < n; ++i) {
      if (wahl(4) == 0) {
        const auto& z = zahlen[wahl(zahlen.size())];
        liste.push_back(wahl(2) == 0 ? z.wort : z.ziffern);
      } else {
        liste.push_back(worte[wahl(worte.size())]);
      }
    }
    return liste;
  }

  // The same word in another allowed spelling.
  std::u32string umgeschrieben(std::u32string w) {
    for (const auto& z : zahlen) {
      if (text::lower(w) == z.wort) return wahl(2) == 0 ? z.ziffern : text::upper(w);
      if (w == z.ziffern) return z.wort;
    }
    switch (wahl(4)) {
      case 0: return text::upper(w);
      case 1: return text::lower(w);
      case 2: {
        const auto p = w.find(U'ß');
        if (p != std::u32string::npos) return w.replace(p, 1, U"ss");
        const auto q = w.find(U"ss");
        if (q != std::u32string::npos) return w.replace(q, 2, U"ß");
        return w;
      }
      default: return w;
    }
  }

  std::u32string verbunden(const std::vector<std::u32string>& liste) {
    std::u32string t;
    for (std::size_t i = 0; i < liste.size(); ++i) {
      if (i > 0) t += trenner[wahl(trenner.size())];
      t += liste[i];
    }
    return t + (wahl(2) == 0 ? U"." : U"");
  }
};

TEST_F(Zufallstexte, ProbeKeepsExactlyTheWords) {
  for (unsigned seed = 1; seed <= 300; ++seed) {
    zufall.seed(seed);
    const auto liste = ziehe_woerter(2 + wahl(40));
    const auto alt = verbunden(liste);
    const Stufe& st = STUFEN[wahl(STUFEN.size())];
    SCOPED_TRACE(testing::Message() << "seed " << seed << " " << st.schluessel);

    std::vector<std::u32string> gleich;
    for (const auto& w : liste) gleich.push_back(umgeschrieben(w));
    EXPECT_EQ(probe(alt, verbunden(gleich), st), "");

    auto mehr = liste;
    mehr.insert(mehr.begin() + static_cast<long>(wahl(mehr.size() + 1)), worte[wahl(worte.size())]);
    EXPECT_NE(probe(alt, verbunden(mehr), st), "");

    auto anders = liste;
    anders[wahl(anders.size())] = fremd[wahl(fremd.size())];
    EXPECT_NE(probe(alt, verbunden(anders), st), "");

    const std::size_t i = wahl(liste.size() - 1);
    if (_normwort(liste[i]) != _normwort(liste[i + 1])) {
      auto getauscht = liste;
      std::swap(getauscht[i], getauscht[i + 1]);
      EXPECT_NE(probe(alt, verbunden(getauscht), st), "");
    }

    auto zusammen = liste;
    zusammen[i] += zusammen[i + 1];
    zusammen.erase(zusammen.begin() + static_cast<long>(i) + 1);
    std::set<std::u32string> formen;
    for (const auto& w : liste) formen.insert(_normwort(w));
    if (!formen.count(_normwort(zusammen[i]))) {
      EXPECT_NE(probe(alt, verbunden(zusammen), st), "");
    }

    const std::size_t erlaubt = st.streichen_max > 0 ? liste.size() / 7 : 0;
    for (const std::size_t streichen : {erlaubt, erlaubt + 1}) {
      if (streichen == 0 || streichen >= liste.size()) continue;
      auto weniger = liste;
      for (std::size_t k = 0; k < streichen; ++k) weniger.erase(weniger.begin() + static_cast<long>(wahl(weniger.size())));
      EXPECT_EQ(probe(alt, verbunden(weniger), st).empty(), streichen <= erlaubt) << streichen;
    }
  }
}

}  // namespace
}  // namespace quorvel::nachbearbeitung_modell
