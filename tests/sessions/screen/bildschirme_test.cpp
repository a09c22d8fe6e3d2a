#include <gtest/gtest.h>

#include <unordered_set>

#include "sessions/screen/bild_aufnahme_daza/bildschirme.h"

namespace quorvel::bild_aufnahme_daza {
namespace {

struct Kurz {
  std::string name;
  bool haupt;
  bool operator==(const Kurz&) const = default;
};

std::vector<Kurz> kurz(const std::vector<Bildschirm>& liste) {
  std::vector<Kurz> aus;
  for (std::size_t i = 0; i < liste.size(); ++i) {
    EXPECT_EQ(liste[i].nummer, static_cast<int>(i) + 1);
    aus.push_back({liste[i].name, liste[i].haupt});
  }
  return aus;
}

struct OrdneFall {
  const char* was;
  std::vector<RohEintrag> roh;
  bool nach_lage;
  std::vector<Kurz> erwartet;
};

TEST(Ordne, Table) {
  const OrdneFall faelle[] = {
      {"empty", {}, false, {}},
      {"duplicate name keeps the first, flagged",
       {{"A", 0, 0, 1920, 1080, true}, {"A", 0, 0, 800, 600, false}}, false, {{"A", true}}},
      {"duplicate name: a later flag does not count",
       {{"A", 0, 0, 1920, 1080, false}, {"A", 0, 0, 1920, 1080, true}}, false, {{"A", false}}},
      {"nameless dropped", {{"", 0, 0, 1, 1, true}, {"B", 5, 0, 1, 1, false}}, false, {{"B", false}}},
      {"no primary, by position",
       {{"B", 100, 0, 1, 1, false}, {"C", -100, 0, 1, 1, false}}, true, {{"C", false}, {"B", false}}},
      {"two flagged: the first only",
       {{"A", 0, 0, 1, 1, true}, {"B", 9, 0, 1, 1, true}}, false, {{"A", true}, {"B", false}}},
      {"enumeration order",
       {{"B", 1920, 0, 1, 1, false}, {"P", 0, 0, 1, 1, true}, {"C", -1920, 0, 1, 1, false}}, false,
       {{"P", true}, {"B", false}, {"C", false}}},
      {"left to right",
       {{"B", 1920, 0, 1, 1, false}, {"P", 0, 0, 1, 1, true}, {"C", -1920, 0, 1, 1, false}}, true,
       {{"P", true}, {"C", false}, {"B", false}}},
      {"same x: smaller y first, then enumeration",
       {{"U", 10, 500, 1, 1, false}, {"O", 10, 0, 1, 1, false}, {"O2", 10, 0, 1, 1, false}}, true,
       {{"O", false}, {"O2", false}, {"U", false}}},
  };
  for (const auto& fall : faelle) {
    EXPECT_EQ(kurz(ordne(fall.roh, fall.nach_lage)), fall.erwartet) << fall.was;
  }
}

TEST(Ordne, KeepsThePhysicalRectangleOfTheFirstEntry) {
  const auto liste = ordne({{"\\\\.\\DISPLAY1", 0, 0, 3840, 2160, true},
                            {"\\\\.\\DISPLAY1", 0, 0, 2560, 1440, false},
                            {"\\\\.\\DISPLAY2", -2560, -200, 2560, 1440, false}});
  ASSERT_EQ(liste.size(), 2u);
  EXPECT_EQ(liste[0], (Bildschirm{1, "\\\\.\\DISPLAY1", 0, 0, 3840, 2160, true}));
  EXPECT_EQ(liste[1], (Bildschirm{2, "\\\\.\\DISPLAY2", -2560, -200, 2560, 1440, false}));
  const std::unordered_set<Bildschirm, BildschirmHash> menge(liste.begin(), liste.end());
  EXPECT_EQ(menge.size(), 2u);
  EXPECT_EQ(menge.count(liste[1]), 1u);
}

}  // namespace
}  // namespace quorvel::bild_aufnahme_daza
