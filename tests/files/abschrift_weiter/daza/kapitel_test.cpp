#include "files/abschrift_weiter/daza/daza.h"

#include <gtest/gtest.h>

namespace quorvel::abschrift_weiter::daza {
namespace {

std::vector<double> starts(const std::optional<std::vector<Kap>>& k) {
  std::vector<double> aus;
  if (k) {
    for (const Kap& x : *k) aus.push_back(x.start_s);
  }
  return aus;
}

TEST(KapitelRegeln, TheRulesOnlyMoveCutAndDrop) {
  struct Fall {
    std::vector<Kap> roh;
    double dauer;
    std::vector<double> erwartet;
  };
  for (const Fall& f : std::vector<Fall>{
           {{{"a", 0}, {"b", 5}, {"c", 60}, {"d", 120}}, 600, {0, 60, 120}},
           {{{"Spät", 90}, {"b", 200}, {"c", 300}}, 600, {0, 200, 300}},
           {{{"a", 0}, {"b", 100}, {"c", 200}, {"d", 291}}, 300, {0, 100, 200}},
           {{{"a", 0}, {"b", 100}, {"c", 200}, {"d", 290}}, 300, {0, 100, 200, 290}},
           {{{"a", 0}, {"b", 100}, {"c", 200}, {"am Ende", 300}, {"", 250}}, 300, {0, 100, 200}},
           {{{"a", 0}, {"b", 754.9}, {"c", 900}}, 1000, {0, 754, 900}},
           {{{"a", 0}, {"b", 10}, {"c", 20}}, 40, {0, 10, 20}},
           {{{"a", 0}, {"b", 100}}, 600, {}},
       }) {
    EXPECT_EQ(starts(erzwinge_kapitel(f.roh, f.dauer)), f.erwartet) << f.roh.size() << " " << f.dauer;
  }
  EXPECT_EQ(erzwinge_kapitel({{"Spät", 90}, {"b", 200}, {"c", 300}}, 600)->at(0).titel, "Spät");
  EXPECT_EQ(erzwinge_kapitel({{"erst", 50}, {"zweit", 50}, {"b", 200}, {"c", 300}}, 600)->at(0).titel, "erst");
  EXPECT_EQ(starts(erzwinge_kapitel({{"a", 0}, {"b", 100}}, 600, 1)), (std::vector<double>{0, 100}));
}

TEST(KapitelRegeln, FortyFiveBecomeThirtyEvenly) {
  std::vector<Kap> roh;
  for (int i = 0; i < 45; ++i) roh.push_back({"k" + std::to_string(i), i * 20.0});
  const auto k = erzwinge_kapitel(roh, 45 * 20.0 + 60);
  ASSERT_TRUE(k);
  ASSERT_EQ(k->size(), 30u);
  std::vector<std::string> titel;
  for (const Kap& x : *k) titel.push_back(x.titel);
  EXPECT_EQ(std::vector<std::string>(titel.begin(), titel.begin() + 7),
            (std::vector<std::string>{"k0", "k1", "k3", "k4", "k6", "k7", "k9"}));
  EXPECT_EQ(titel.back(), "k43");
}

TEST(KapitelRegeln, DescriptionTextSwitchesToHoursAtTheFirstHour) {
  std::vector<Kap> k = {{"Einleitung", 0}, {"Ablauf", 95}, {"Ergebnisse", 754}};
  EXPECT_EQ(youtube_text(k), "00:00 Einleitung\n01:35 Ablauf\n12:34 Ergebnisse");
  k.push_back({"Schluss", 3725});
  EXPECT_EQ(youtube_text(k), "0:00:00 Einleitung\n0:01:35 Ablauf\n0:12:34 Ergebnisse\n1:02:05 Schluss");
  EXPECT_EQ(youtube_text({{"a", 3600.0}}), "1:00:00 a");
  EXPECT_EQ(youtube_text({}), "");
  const KapitelListe liste{{{"a", 0}}, 42.5};
  EXPECT_EQ(liste.als_dict(),
            Json::parse(R"({"kapitel": [{"titel": "a", "start_s": 0.0}], "dauer_s": 42.5, "youtube": "00:00 a"})"));
}

}  // namespace
}  // namespace quorvel::abschrift_weiter::daza
