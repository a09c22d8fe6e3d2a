#include "notes/sprachnotizen/prioritaet.h"

#include <gtest/gtest.h>

namespace quorvel::sprachnotizen::prioritaet {
namespace {

constexpr auto EINS = Prioritaet::EINS;
constexpr auto ZWEI = Prioritaet::ZWEI;
constexpr auto DREI = Prioritaet::DREI;

std::string woerter_mal(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "wort ";
  return s;
}

TEST(NotizPrioritaet, Words) {
  EXPECT_EQ(woerter("Prio-1 bitte"), (std::vector<std::u32string>{U"prio", U"1", U"bitte"}));
  EXPECT_EQ(woerter("Prio1"), (std::vector<std::u32string>{U"prio1"}));
  EXPECT_EQ(woerter("PRIORITÄT ½"), (std::vector<std::u32string>{U"priorität", U"½"}));
  EXPECT_TRUE(woerter(" ,; ").empty());
}

TEST(NotizPrioritaet, SaidOutright) {
  const std::pair<std::string, std::optional<Prioritaet>> faelle[] = {
      {"", std::nullopt},
      {"Milch kaufen", std::nullopt},
      {"Priorität eins", EINS},
      {"Prio 3", DREI},
      {"Prio-1 bitte", EINS},
      {"Prioritat 2", ZWEI},
      {"PRIORITÄT HÖCHSTE", EINS},
      {"Prio1", std::nullopt},
      {"Die Priorität ist niedrig", DREI},
      {"Priorität: Nummer zwei", ZWEI},
      {"Priorität bitte auf hoch", EINS},
      {"Priorität ist bitte auf hoch", std::nullopt},
      {"Hohe Priorität", EINS},
      {"oberste Priorität", EINS},
      {"niedrige Prio irgendwas", DREI},
      {"Priorität irgendwas", std::nullopt},
      {"hohe Priorität, Stufe drei", DREI},
      {"Priorität drei, nein, Priorität eins", EINS},
      {"dringend", EINS},
      {"das eilt", EINS},
      {"nicht dringend", DREI},
      {"das ist nicht so wichtig", DREI},
      {"weniger wichtig", DREI},
      {"eilt nicht", DREI},
      {"nicht unwichtig", DREI},
      {"hat Zeit", DREI},
      {"hat noch Zeit", DREI},
      {"hat ja noch Zeit", DREI},
      {"hat aber ja noch Zeit", std::nullopt},
      {"keine Eile", DREI},
      {"dringend und unwichtig", EINS},
      {"unwichtig und dringend", DREI},
      {"wichtig. Priorität niedrig", DREI},
      {woerter_mal(10) + "wichtig " + woerter_mal(9), EINS},
      {woerter_mal(10) + "wichtig " + woerter_mal(10), std::nullopt},
      {woerter_mal(30) + "wichtig", EINS},
      {woerter_mal(15) + "wichtig " + woerter_mal(15), std::nullopt},
  };
  for (const auto& [ein, aus] : faelle) EXPECT_EQ(ausdruecklich(ein), aus) << ein;
}

TEST(NotizPrioritaet, ReverseCountMirrorsOnlyNumbers) {
  struct Fall {
    const char* text;
    std::optional<int> zahl;
    std::optional<Prioritaet> gespiegelt;
    std::optional<Prioritaet> normal;
  };
  const Fall faelle[] = {
      {"Priorität drei", 3, EINS, DREI},
      {"Priorität hoch", std::nullopt, EINS, EINS},
      {"Priorität erste", 1, DREI, EINS},
      {"erste Priorität", std::nullopt, EINS, EINS},
      {"Priorität drei, nein, Priorität niedrig", 3, EINS, DREI},
      {"Prio ist 2", 2, ZWEI, ZWEI},
  };
  for (const Fall& f : faelle) {
    EXPECT_EQ(gesagte_zahl(f.text), f.zahl) << f.text;
    EXPECT_EQ(ausdruecklich_mit(f.text, true), f.gespiegelt) << f.text;
    EXPECT_EQ(ausdruecklich_mit(f.text, false), f.normal) << f.text;
  }
}

}  // namespace
}  // namespace quorvel::sprachnotizen::prioritaet
