// The display-name filter: readings, the word search on small fixture lists
// and the format check.
#include "records/namensfilter/badwords.h"

#include <gtest/gtest.h>

#include "records/namensfilter/wortlisten.h"

namespace quorvel::badwords {
namespace {

using L = std::vector<Lesart>;
constexpr const char* P1 = "\x01";
constexpr const char* P2 = "\x02";
constexpr const char* P3 = "\x03";

TEST(Lesarten, GoldenReadings) {
  const std::pair<std::string, L> faelle[] = {
      {"Björn11",
       {{"bjorn", false, false}, {"bjornii", false, false}, {"bjornll", false, false}, {"bjorni", true, false},
        {"bjoern", false, false}, {"bjoernii", false, false}, {"bjoernll", false, false}, {"bjoerni", true, false},
        {std::string("bj") + P2 + "rn", false, true}}},
      {"M4rtin_99", {{"mrtin", false, false}, {"martingg", false, false}, {"marting", true, false}}},
      {"ΑΛΕΞ", {{"ae", false, false}, {"alex", false, false}}},
      {"Straße", {{"strasse", false, false}, {"strase", true, false}}},
      {"Zoë", {{"zoe", false, false}}},
      {"ÄÖÜ", {{"aou", false, false}, {"aeoeue", false, false}, {std::string(P1) + P2 + P3, false, true}}},
      {"Øystein", {{"oystein", false, false}, {"oeystein", false, false}, {std::string(P2) + "ystein", false, true}}},
      {"1111", {{"iiii", false, false}, {"llll", false, false}, {"i", true, false}}},
      {"2024", {{"oa", false, false}}},
      {"\u2121", {{"tel", false, false}}},
      {"İlker", {{"ilker", false, false}}},
      {"ИванПетров", {{"bahnetpob", false, false}, {"ivanpetrov", false, false}}},
      {"Lisa.Marie", {{"lisamarie", false, false}}},
      {"Vizo-Lena", {{"vizolena", false, false}}},
      {"ab-ba", {{"abba", false, false}, {"aba", true, false}}},
      {"", {}},
      {"--__..", {}},
      {"Jürgen Jürgen", {{"jurgenjurgen", false, false}, {"juergenjuergen", false, false},
                         {std::string("j") + P3 + "rgen", false, true}}},
  };
  for (const auto& [name, erwartet] : faelle) {
    SCOPED_TRACE(name);
    EXPECT_EQ(_varianten(name), erwartet);
  }
  EXPECT_EQ(_varianten("Ju\u0308rgen"), _varianten("J\u00fcrgen"));
}

TEST(Lesarten, TokensAndOtherReadings) {
  using T = std::vector<std::string>;
  EXPECT_EQ(_tokens("BigBoss99"), (T{"Big", "Boss", "99"}));
  EXPECT_EQ(_tokens("M4rtin_99"), (T{"M", "4", "rtin", "99"}));
  EXPECT_EQ(_tokens("VizoLena2000"), (T{"Vizo", "Lena", "2000"}));
  EXPECT_EQ(_tokens("M@x99"), (T{"M@x", "99"}));
  EXPECT_EQ(_tokens("ИванПетров"), (T{"ИванПетров"}));
  EXPECT_EQ(_tokens("--__.."), T{});
  EXPECT_EQ(_fold_fremd("\u0E02\u0E33"), "\u0E02\u0E4D\u0E32");
  EXPECT_EQ(_fold_fremd("д у р"), "дур");
  EXPECT_EQ(_umschrift("Съешь"), "sesch");
  EXPECT_EQ(_fold("Straße", false), "strasse");
  EXPECT_EQ(_collapse("aaab"), "ab");
  // The maps as the filter relies on them.
  EXPECT_EQ(wortlisten::HOMOGLYPHEN().size(), 47u);
  EXPECT_EQ(wortlisten::UMSCHRIFT().size(), 62u);
  EXPECT_EQ(wortlisten::LEET().size(), 17u);
  EXPECT_EQ(wortlisten::UMSCHRIFT().at(0x044A), "");
  EXPECT_EQ(wortlisten::HOMOGLYPHEN().at(0x1E9E), "ss");
  EXPECT_EQ(wortlisten::HOMOGLYPHEN().at(0x043B), "n");
  EXPECT_EQ(wortlisten::UMSCHRIFT().at(0x043B), "l");
  EXPECT_EQ(wortlisten::LEET().at(U'6'), wortlisten::LEET().at(U'9'));
  EXPECT_FALSE(wortlisten::LEET().count(U'2'));
}

class Suche : public ::testing::Test {
 protected:
  void SetUp() override {
    // Made-up fixture words: H schuft, halunke, lummmel; M depp; N tor;
    // F du, so, ey; X schuftwerk, deppenwald.
    setze_listen({{"schuft", "halunke", "lummmel"}, {"depp", "tor"}, {"du", "so", "ey"},
                  {"schuftwerk", "deppenwald"}, {"дурак", "\u0E02\u0E33"}, {"tor"}});
  }
  void TearDown() override { setze_listen(standard_listen()); }
};

TEST_F(Suche, ListedWordsInTheirLevels) {
  const std::pair<const char*, bool> faelle[] = {
      {"Schuft", false},        {"XSchuftY", false},       {"Schuftwerk", true},   {"Schuftwerkschuft", false},
      {"werkschuft", false},    {"Depp", false},           {"Tor", false},         {"dudepp", false},
      {"deppdu", false},        {"karldudepp", true},      {"karlsodudepp", false}, {"dutor", true},
      {"du tor", false},        {"karldeppkarl", true},    {"dudeppenwald", true}, {"Schuuuft", false},
      {"Luummel", false},       {"Halunkä", false},        {"", true},             {"ДУРАК", false},
      {"д у р а к", false},     {"\u0E02\u0E33x", false},  {"Sch-u-ft", false},    {"5chuft", false},
      {"Ѕсhuft", false},        {"Karl", true},
  };
  for (const auto& [name, erlaubt] : faelle) EXPECT_EQ(is_allowed(name), erlaubt) << name;
}

TEST_F(Suche, TheFormIsCheckedBeforeTheWords) {
  struct Fall {
    std::string name;
    std::string bestand;
    std::string code;
  };
  const Fall faelle[] = {
      {"", "", "leer"},
      {"   ", "", "leer"},
      {"abcdefghijklmnopqrstu", "", "format"},
      {"abcdefghijklmnopqrst", "", ""},
      {"abcdefghijklmnopqr\u0301\u0301\u0301", "", "format"},
      {"a-b-c", "", "zu_kurz"},
      {"a-b-c", "a-b-c", ""},
      {"a  b", "", "zu_kurz"},
      {"Baum", "", ""},
      {"Ba\tum", "", "format"},
      {"Ba\u00a0um", "", "format"},
      {"Ba\u200bum", "", "format"},
      {"Baum!", "", "format"},
      {"Baum\U0001F600", "", "format"},
      {"漢字語", "", ""},
      {"漢", "", "zu_kurz"},
      {"한국", "", ""},
      {"abc漢", "", ""},
      {"ab漢", "", "zu_kurz"},
      {"a漢字", "", ""},
      {"a漢", "", "zu_kurz"},
      {"ab", "ab", ""},
      {"ab", " ab ", ""},
      {"ab", "AB", "zu_kurz"},
      {"abcdefghijklmnopqrstuv", "abcdefghijklmnopqrstuv", "format"},
      {"Karlschuft", "", "wort"},
      {"Tor", "", "zu_kurz"},
      {" Baum ", "", ""},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(pruefe_name(f.name, f.bestand), f.code);
  }
  EXPECT_EQ(sichtbare_zeichen("a-b-c"), 3u);
  EXPECT_TRUE(_ist_cjk(0x3099));
  EXPECT_EQ(sichtbare_zeichen("\u3099"), 0u);
  EXPECT_EQ(pruefe_name("かな\u3099", ""), "");
}

}  // namespace
}  // namespace quorvel::badwords
