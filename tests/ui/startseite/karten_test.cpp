#include <gtest/gtest.h>

#include "ui/startseite/karten.h"

namespace quorvel::startseite::karten {
namespace {

using namespace std::chrono;

// Wednesday, 30 December 2026.
constexpr Datum HEUTE{year{2026}, December, day{30}};

std::string vor(int tage, Datum von = HEUTE) {
  const Datum d{sys_days{von} - days{tage}};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                static_cast<unsigned>(d.day()));
  return text;
}

Json tag(const std::string& t, Json w, Json d = 0, Json s = 0.0) {
  return Json{{"tag", t}, {"w", std::move(w)}, {"d", std::move(d)}, {"s", std::move(s)}};
}

TEST(Karten, TagesZielAusDemDurchschnitt) {
  const std::vector<std::pair<Json, long long>> faelle{
      {Json::array({tag(vor(1), 100), tag(vor(2), 150), tag(vor(3), 125)}), 100},
      {Json::array({tag(vor(1), 175)}), 200},
      {Json::array({tag(vor(5), 40)}), 100},
      {Json::array({tag(vor(28), 300), tag(vor(29), 5000), tag(vor(0), 9000)}), 300},
      {Json::array({tag(vor(1), 0, 2), tag(vor(2), 300)}), 300},
  };
  for (const auto& [tage, ziel] : faelle) {
    const Json z = tagesziel(tage, HEUTE);
    EXPECT_EQ(z["ziel"], ziel) << tage.dump();
    EXPECT_EQ(z["eigen"], true);
  }
  for (const Json& ohne : {Json::array(), Json::array({tag(vor(29), 300), tag(vor(0), 80)}), Json("kaputt")}) {
    EXPECT_EQ(tagesziel(ohne, HEUTE), Json::parse(R"({"ziel": 500, "eigen": false})")) << ohne.dump();
  }
}

TEST(Karten, EigenesZiel) {
  const Json tage = Json::array({tag(vor(1), 175)});
  EXPECT_EQ(tagesziel(tage, HEUTE, 10), Json::parse(R"({"ziel": 10, "eigen": true})"));
  EXPECT_EQ(tagesziel(tage, HEUTE, "10"), Json::parse(R"({"ziel": 10, "eigen": true})"));
  for (const Json& keins : {Json(0), Json(-5), Json("viel"), Json()}) {
    EXPECT_EQ(tagesziel(tage, HEUTE, keins)["ziel"], 200) << keins.dump();
  }
}

TEST(Karten, LetzteTage) {
  const Json leer = letzte_tage(Json::array(), HEUTE);
  ASSERT_EQ(leer.size(), 7u);
  EXPECT_EQ(leer[0], Json::parse(R"({"tag": "2026-12-24", "w": 0, "aktiv": false})"));
  EXPECT_EQ(leer[6]["tag"], "2026-12-30");

  const Json tage = Json::array({tag(vor(0), 5), tag(vor(0), 12), tag(vor(1), 0, 2), tag("gestern", 99), 17,
                                 tag(vor(2), "7"), tag(vor(3), -4, 0), tag(vor(4), 3.9)});
  const Json l = letzte_tage(tage, HEUTE);
  EXPECT_EQ(l[6], Json::parse(R"({"tag": "2026-12-30", "w": 12, "aktiv": true})"));
  EXPECT_EQ(l[5], Json::parse(R"({"tag": "2026-12-29", "w": 0, "aktiv": true})"));
  EXPECT_EQ(l[4]["w"], 7);
  EXPECT_EQ(l[3], Json::parse(R"({"tag": "2026-12-27", "w": 0, "aktiv": false})"));
  EXPECT_EQ(l[2]["w"], 3);
}

TEST(Karten, MinutenGespart) {
  EXPECT_EQ(minuten_gespart(400, 0.0), 10);
  EXPECT_EQ(minuten_gespart(40, 0.0), 1);
  EXPECT_EQ(minuten_gespart(40, 1.0), 0);
  EXPECT_EQ(minuten_gespart(0, 100.0), 0);
}

TEST(Karten, WochenVergleich) {
  // Monday 28 December: this week is Monday alone, the week before Monday 21.
  constexpr Datum MONTAG{year{2026}, December, day{28}};
  const Json tage = Json::array({tag("2026-12-28", 400), tag("2026-12-21", 80), tag("2026-12-22", 4000)});
  EXPECT_EQ(woche_vergleich(tage, MONTAG), Json::parse(R"({"diese": 10, "vorher": 2})"));
  // Sunday 3 January 2027 covers the whole week, across the year's end.
  constexpr Datum SONNTAG{year{2027}, January, day{3}};
  const Json woche = Json::array({tag("2026-12-28", 40), tag("2027-01-03", 40), tag("2026-12-27", 400)});
  EXPECT_EQ(woche_vergleich(woche, SONNTAG), Json::parse(R"({"diese": 2, "vorher": 10})"));
  // The formula runs once over the sums, not day by day.
  const Json summen = Json::array({tag("2026-12-28", 40, 1, 0.0), tag("2026-12-29", 0, 1, 100.0)});
  EXPECT_EQ(woche_vergleich(summen, HEUTE)["diese"], 0);
}

TEST(Karten, BaueUndErsatz) {
  const Json tage = Json::array({tag(vor(1), 175, 3, 60.0), tag(vor(0), 800, 2, 120.0)});
  const Json k = baue(tage, HEUTE, 0);
  std::vector<std::string> schluessel;
  for (const auto& [n, v] : k.items()) schluessel.push_back(n);
  EXPECT_EQ(schluessel, (std::vector<std::string>{"ziel", "zielEigen", "tage", "zeitDiese", "zeitVorher"}));
  EXPECT_EQ(k["ziel"], 200);
  EXPECT_EQ(k["zielEigen"], true);
  EXPECT_EQ(k["tage"].size(), 7u);
  EXPECT_EQ(k["zeitDiese"], 21);
  EXPECT_EQ(k["zeitVorher"], 0);
  EXPECT_EQ(baue(Json::array()).at("tage").size(), 7u);
  EXPECT_EQ(ersatz(), Json::parse(R"({"ziel": 500, "zielEigen": false, "tage": [], "zeitDiese": 0, "zeitVorher": 0})"));
}

}  // namespace
}  // namespace quorvel::startseite::karten
