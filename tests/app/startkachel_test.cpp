#include <gtest/gtest.h>

#include "app/fenster/startkachel.h"

namespace quorvel::fenster::startkachel {
namespace {

Json echt(Json daten) { return Json{{"data", std::move(daten)}, {"demo", false}, {"error", false}, {"gefragt", 100.0}}; }

Json top(std::initializer_list<long long> woerter) {
  Json t = Json::array();
  int i = 0;
  for (long long w : woerter) t.push_back({{"handle", "h" + std::to_string(++i)}, {"words", w}});
  return t;
}

TEST(Startkachel, ThePlaceComesFromTheRankAndIsEstimatedOnlyWithoutOne) {
  struct Fall {
    const char* name;
    Json daten;
    long long platz, luecke;
  };
  const Fall faelle[] = {
      {"estimated, equal words do not count", {{"top", top({900, 500})}, {"you", {{"words", 500}}}}, 2, 401},
      {"own rank without words", {{"top", top({900})}, {"you", {{"words", 0}, {"rank", 7}}}}, 7, 0},
      // The top list ends at 100 rows: counting it would place this user 2nd.
      {"a rank beyond the top list", {{"top", top({900})}, {"you", {{"words", 10}, {"rank", 500}}}}, 500, 0},
      {"first", {{"top", top({500, 400})}, {"you", {{"words", 500}, {"rank", 1}}}}, 1, 0},
      {"nothing known", {{"top", Json::array()}, {"you", Json::object()}}, 0, 0},
  };
  for (const Fall& f : faelle) {
    const auto k = lesen(echt(f.daten));
    ASSERT_TRUE(k) << f.name;
    EXPECT_EQ(k->platz, f.platz) << f.name;
    EXPECT_EQ(k->luecke, f.luecke) << f.name;
  }
}

TEST(Startkachel, FieldPercentileAndMovementReadWithTheirDefaults) {
  struct Fall {
    Json you;
    long long feld, perzentil, delta;
    bool delta_da;
  };
  const Fall faelle[] = {
      {{{"rank", 12}, {"active", 0}, {"participants", 40}}, 40, 0, 0, false},
      {{{"rank", 12}, {"participants", 10}}, 0, 0, 0, false},
      {{{"rank", 12}, {"active", "viele"}, {"participants", 30}, {"percentile", 150}}, 30, 0, 0, false},
      {{{"rank", 5}, {"percentile", 100}, {"rank_prev", 9}}, 0, 100, 4, true},
      {{{"rank", 5}, {"percentile", 0}, {"rank_prev", "oben"}}, 0, 0, 0, false},
  };
  for (const Fall& f : faelle) {
    const auto k = lesen(echt({{"you", f.you}}));
    ASSERT_TRUE(k) << f.you.dump();
    EXPECT_EQ(k->feld, f.feld) << f.you.dump();
    EXPECT_EQ(k->perzentil, f.perzentil) << f.you.dump();
    EXPECT_EQ(k->delta, f.delta) << f.you.dump();
    EXPECT_EQ(k->delta_da, f.delta_da) << f.you.dump();
  }
}

TEST(Startkachel, PodiumAheadAndTheOwnEntryOfARealAnswer) {
  Json daten = {{"top", Json::array({Json{{"words", 9}}, Json{{"handle", "b"}, {"words", "8"}}})},
                {"you", {{"words", 3}, {"rank", 3}, {"handle", "ich"}, {"last_seq", 41}}},
                {"ahead", {{"handle", "b"}, {"country", "DE"}, {"words", 8}, {"gap", 5}}}};
  const auto k = lesen(echt(daten));
  ASSERT_TRUE(k);
  EXPECT_TRUE(k->real);
  EXPECT_EQ(k->podium, (Json::array({Json{{"handle", "?"}, {"words", 9}}, Json{{"handle", "b"}, {"words", 8}}})));
  EXPECT_EQ(k->vorne, (Json{{"handle", "b"}, {"country", "DE"}, {"words", 8}, {"gap", 5}}));
  EXPECT_EQ(k->you_handle, "ich");
  EXPECT_EQ(k->last_seq, 41);
  EXPECT_EQ(k->gefragt, 100.0);
  EXPECT_EQ(k->luecke, 6);

  // An error payload keeps none of the answer's own parts.
  const auto fehler = lesen(Json{{"data", daten}, {"error", true}});
  ASSERT_TRUE(fehler);
  EXPECT_FALSE(fehler->real);
  EXPECT_EQ(fehler->vorne, Json::object());
  EXPECT_EQ(fehler->you_handle, "");
  EXPECT_EQ(fehler->feld, 0);
  EXPECT_FALSE(lesen(Json{{"transient", true}, {"error", true}}));
}

TEST(Startkachel, AnUnreadableAnswerFailsAsAWhole) {
  for (const Json& daten : {Json{{"top", Json::array({nullptr})}, {"you", {{"words", 5}}}},
                            Json{{"top", Json::array({nullptr})}, {"you", {{"words", 5}, {"rank", 3}}}},
                            Json{{"top", top({9})}, {"you", {{"words", "fünf"}}}},
                            Json{{"top", Json::array({Json{{"words", nullptr}}})}, {"you", Json::object()}},
                            Json{{"top", "keine Liste"}}, Json{{"you", "keine Karte"}}}) {
    EXPECT_THROW(lesen(echt(daten)), Unlesbar) << daten.dump();
  }
}

TEST(Startkachel, TheLinesFollowTheFirstFittingRow) {
  const auto zahl = [](long long n) { return "#" + std::to_string(n); };
  Kachel k;
  k.platz = 2;
  k.luecke = 401;
  auto [buddy, eigen] = zeilen(k, 5, zahl);
  EXPECT_EQ(buddy.key, "buddy.words_to_rank");
  EXPECT_EQ(buddy.werte, (std::map<std::string, std::string>{{"words", "#401"}, {"rank", "1"}}));
  EXPECT_EQ(eigen.werte, (std::map<std::string, std::string>{{"rank", "2"}, {"words", "#401"}, {"ahead", "1"}}));
  k = Kachel{};
  k.platz = 1;
  EXPECT_EQ(zeilen(k, 9, zahl).first.key, "buddy.rank1");
  EXPECT_EQ(zeilen(k, 9, zahl).second.key, "you.rank1");
  k.platz = 4;
  EXPECT_EQ(zeilen(k, 2, zahl).first.werte.at("days"), "2");
  EXPECT_EQ(zeilen(k, 1, zahl).first.key, "buddy.speak");
  EXPECT_EQ(zeilen(k, 1, zahl).second.werte.at("rank"), "4");
  k.platz = 0;
  EXPECT_EQ(zeilen(k, 1, zahl).second.key, "");
}

}  // namespace
}  // namespace quorvel::fenster::startkachel
