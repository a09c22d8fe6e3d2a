// The figures read from the statistics: day series, totals and time saved,
// best values and high-water marks, the weekly review, hour and weekday
// figures, markers and the vocabulary check.
#include <cstdint>
#include <fstream>
#include <functional>
#include <regex>
#include <vector>

#include "records/wortschatz_liste.h"
#include "stats_fixture.h"

namespace quorvel::stats::testhilfe {
namespace {

Json tag(Json w, long long d = 1, double s = 0.0) { return Json{{"w", w}, {"d", d}, {"s", s}}; }

class ZahlenTest : public StatsTest {
 protected:
  std::shared_ptr<Stats> mit(const Json& tage, Json weiter = Json::object()) {
    weiter["days"] = tage;
    weiter["streak_rule"] = regel(0, "", "2026-03-01");
    schreiben(weiter);
    return oeffnen();
  }
};

TEST_F(ZahlenTest, TheDaySeriesListsEveryDayOfTheWindow) {
  auto s = mit(Json{{"2026-03-02", tag(5, 2, 3.5)}, {"2025-12-31", tag(1)}});
  const Json r = s->tagesreihe("2026-03-01", "2026-03-03");
  EXPECT_EQ(r["erster_tag"], "2025-12-31");
  EXPECT_EQ(r["tage"], (Json::array({{{"tag", "2026-03-01"}, {"w", 0}, {"d", 0}, {"s", 0.0}},
                                      {{"tag", "2026-03-02"}, {"w", 5}, {"d", 2}, {"s", 3.5}},
                                      {{"tag", "2026-03-03"}, {"w", 0}, {"d", 0}, {"s", 0.0}}})));
  EXPECT_EQ(s->tagesreihe("2026-03-02", "2026-03-02")["tage"].size(), 1u);
  EXPECT_EQ(s->tagesreihe("2026-03-03", "2026-03-01")["tage"], Json::array());
  EXPECT_EQ(s->tagesreihe("gestern", "2026-03-01")["erster_tag"], "2025-12-31");
  EXPECT_EQ(s->tagesreihe("2023-12-30", "2024-03-01")["tage"].size(), 63u);  // a leap year's February
  EXPECT_EQ(oeffnen("leer")->tagesreihe("2026-03-01", "2026-03-01")["erster_tag"], "");
}

TEST_F(ZahlenTest, TotalsAndTimeSaved) {
  struct Fall {
    long long w;
    double s;
    long long minuten;
  };
  for (const Fall f : {Fall{40, 0.0, 1}, Fall{40, 1.0, 0}, Fall{100, 60.0, 1}, Fall{10, 60.0, 0}, Fall{0, 0.0, 0}}) {
    SCOPED_TRACE(std::to_string(f.w) + " " + std::to_string(f.s));
    EXPECT_EQ(mit(Json{{"2026-03-02", tag(f.w, 1, f.s)}})->minutes_saved(), f.minuten);
  }
  auto s = mit(Json{{"2026-03-02", tag(12.9, 2, 1.5)}, {"2026-03-01", tag(0, 0, 0.0)}, {"2026-03-03", Json::object()}});
  EXPECT_EQ(s->total_words(), 12);
  EXPECT_EQ(s->total_dictates(), 2);
  EXPECT_EQ(s->total_seconds(), 1.5);
  EXPECT_EQ(s->day_word_map(), (Json{{"2026-03-02", 12}, {"2026-03-01", 0}, {"2026-03-03", 0}}));
  // A day no figure could read was dropped at load: the totals never raise over it.
  EXPECT_EQ(mit(Json{{"2026-03-02", {{"w", "viel"}}}, {"2026-03-03", tag(4)}})->total_words(), 4);
}

TEST_F(ZahlenTest, BestValuesFromTheDayMapInItsOrder) {
  auto s = mit(Json{{"2026-01-07", tag(300)},  // Wednesday
                    {"2026-01-06", tag(300)},
                    {"2026-01-10", tag(10)},   // Saturday of the week of 2026-01-05
                    {"2026-01-11", tag(11)},   // Sunday
                    {"2026-01-12", tag(0, 3)},  // Monday: the next week
                    {"2026-01-13", tag(50)}});
  EXPECT_EQ(s->_bestwerte_heute(), (Json{{"bester_tag", 300},
                                         {"bester_tag_datum", "2026-01-07"},
                                         {"meiste_diktate", 3},
                                         {"beste_woche", 621},
                                         {"bestes_wochenende", 21}}));
  EXPECT_EQ(s->jahre_mit_diktat(), (std::set<std::string>{"2026"}));
  EXPECT_EQ(mit(Json::object())->_bestwerte_heute(),
            (Json{{"bester_tag", 0}, {"bester_tag_datum", ""}, {"meiste_diktate", 0}, {"beste_woche", 0},
                  {"bestes_wochenende", 0}}));
  EXPECT_EQ(mit(Json{{"2025-02-02", tag(0, 0)}, {"2024-03-01", tag(0, 1)}, {"x", tag(4)}})->jahre_mit_diktat(),
            (std::set<std::string>{"2024"}));
}

TEST_F(ZahlenTest, HighWaterMarksOnlyRiseAndWriteOnlyWhenTheyDo) {
  auto s = mit(Json::object(), Json{{"hoechst", {{"woerter", 500}}}});
  EXPECT_EQ(s->hoechststaende(Json{{"woerter", 400}}), (Json{{"woerter", 500}}));
  EXPECT_EQ(geschrieben(), 0);
  EXPECT_EQ(s->hoechststaende(Json{{"woerter", 600}, {"tage", 3}}), (Json{{"woerter", 600}, {"tage", 3}}));
  EXPECT_EQ(geschrieben(), 1);
  EXPECT_EQ(s->hoechststaende(Json{{"halb", 2.5}}), (Json{{"halb", 2.5}}));
  EXPECT_EQ(s->hoechststaende(Json{{"halb", 2}}), (Json{{"halb", 2}}));
  EXPECT_EQ(s->hoechststaende(Json{{"neu", "viel"}, {"minus", -3}}), (Json{{"neu", 0}, {"minus", 0}}));
  EXPECT_EQ(s->hoechststaende(Json::object()), Json::object());
  EXPECT_EQ(geschrieben(), 2);
  EXPECT_FALSE(datei()["hoechst"].contains("minus"));
}

TEST_F(ZahlenTest, BestValuesNeverSinkAndKeepTheirDate) {
  auto s = mit(Json{{"2026-03-02", tag(900)}, {"2026-03-03", tag(600)}});
  EXPECT_EQ(s->bestwerte()["bester_tag_datum"], "2026-03-02");
  EXPECT_EQ(geschrieben(), 2);
  s->set_raw_days(Json{{"2026-03-03", tag(600)}});
  const Json b = s->bestwerte();
  EXPECT_EQ(b["bester_tag"], 900);
  EXPECT_EQ(b["bester_tag_datum"], "2026-03-02");
  EXPECT_EQ(b["beste_woche"], 1500);
}

TEST_F(ZahlenTest, TheWeeklyReviewLooksAtTheLastWholeWeek) {
  auto s = mit(Json{{"2026-01-06", {{"w", 400}, {"d", 2}, {"s", 300.0}}},  // Tuesday
                    {"2026-01-08", tag(400)},                               // Thursday, as many
                    {"2026-01-09", tag(0, 4)},
                    {"2025-12-30", tag(100)}});
  const Json r = s->wochenrueckblick(um(2026, 1, 12, 0, 0, 1));
  EXPECT_EQ(r, (Json{{"von", "2026-01-05"},
                     {"bis", "2026-01-11"},
                     {"woerter", 800},
                     {"diktate", 7},
                     {"minuten", 15},
                     {"bester_tag", "2026-01-06"},
                     {"bester_wert", 400},
                     {"tage_aktiv", 2},
                     {"delta_pct", 700},
                     {"tageswerte", {0, 400, 0, 400, 0, 0, 0}}}));
  const Json sonntag = s->wochenrueckblick(um(2026, 1, 11, 23, 59, 59));
  EXPECT_EQ(sonntag["von"], "2025-12-29");
  EXPECT_EQ(sonntag["bis"], "2026-01-04");
  EXPECT_TRUE(sonntag["delta_pct"].is_null());
  struct Delta {
    long long jetzt, vorher, pct;
  };
  for (const Delta d : {Delta{9, 8, 12}, Delta{5, 8, -38}, Delta{0, 8, -100}, Delta{24, 8, 200}}) {
    SCOPED_TRACE(std::to_string(d.jetzt) + "/" + std::to_string(d.vorher));
    EXPECT_EQ(mit(Json{{"2026-01-05", tag(d.jetzt)}, {"2025-12-29", tag(d.vorher)}})
                  ->wochenrueckblick(um(2026, 1, 12))["delta_pct"],
              d.pct);
  }
}

TEST_F(ZahlenTest, HourWindowAndWeekdayFigures) {
  auto s = mit(Json{{"2026-03-07", tag(120, 3)},  // Saturday
                    {"2026-03-14", tag(30, 1)},   // Saturday
                    {"2026-03-15", tag(300, 0)},  // Sunday without dictations
                    {"2026-03-11", tag(0, 2)},
                    {"kein-tag", tag(1000, 1)}},
               Json{{"stunden", {{"23", 4}}},
                    {"tag_stunden", {{"2026-03-11", (1 << 7) | (1 << 8) | (1 << 22)}, {"2026-03-10", 1 << 9},
                                     {"2026-03-09", ALLE_STUNDEN_MASKE}}}});
  const auto fan = s->stunden_zaehler();
  EXPECT_EQ(fan[23], 4);
  EXPECT_EQ(fan[0], 0);
  EXPECT_EQ(s->fenster_werte(jetzt()), (Json{{"frueh_tage", 2},
                                             {"wochenend_tage", 2},
                                             {"werk_tage", 1},
                                             {"stunden_getroffen", 1},
                                             {"stunden_heute", 3},
                                             {"voll_tage", 1}}));
  EXPECT_EQ(s->wochentag_werte()[5], (Werte{150, 4, 0.0}));
  EXPECT_EQ(s->tage_mit_mindestens(1), 4);
  EXPECT_EQ(s->tage_mit_mindestens(0), 5);
  EXPECT_EQ(s->tage_mit_mindestens(-3), 5);
  EXPECT_EQ(s->tage_mit_mindestens(1000), 1);
  auto leer = mit(Json::object());
  EXPECT_EQ(leer->fenster_werte(jetzt()), (Json{{"frueh_tage", 0}, {"wochenend_tage", 0}, {"werk_tage", 0},
                                                {"stunden_getroffen", 0}, {"stunden_heute", 0}, {"voll_tage", 0}}));
  EXPECT_EQ(leer->diktat_bestwerte(), (Json{{"woerter", 0}, {"dauer", 0.0}, {"tempo", 0.0}}));
}

TEST_F(ZahlenTest, MarkersAreSetOnceWithOneWrite) {
  auto s = mit(Json::object(), Json{{"merker", {"B"}}});
  EXPECT_TRUE(s->merker_setzen("export"));
  EXPECT_FALSE(s->merker_setzen("export"));
  EXPECT_TRUE(s->merker_hat("  export "));
  EXPECT_FALSE(s->merker_setzen("   "));
  EXPECT_FALSE(s->merker_setzen(""));
  EXPECT_EQ(geschrieben(), 1);
  EXPECT_EQ(s->merker_setzen_mehrere({"A", " A ", "", "B"}), (std::set<std::string>{"A"}));
  EXPECT_EQ(s->merker_setzen_mehrere({}), std::set<std::string>{});
  EXPECT_EQ(s->merker_setzen_mehrere({" ", "A", "B"}), std::set<std::string>{});
  EXPECT_EQ(geschrieben(), 2);
  auto alle = s->merker_alle();
  alle.insert("fremd");
  EXPECT_FALSE(s->merker_hat("fremd"));
}

TEST_F(ZahlenTest, TheVocabularyCheckSetsNewWordsWithOneWrite) {
  auto s = mit(Json::object());
  EXPECT_EQ(s->wortschatz_pruefen("Die Küche ist neu, the KITCHEN is new."),
            (std::set<std::string>{"wort:de:kueche", "wort:de:neu", "wort:en:kitchen", "wort:en:new"}));
  EXPECT_EQ(geschrieben(), 1);
  EXPECT_EQ(s->wortschatz_pruefen("Die Küche ist neu, the KITCHEN is new."), std::set<std::string>{});
  EXPECT_EQ(geschrieben(), 1);
  struct Fall {
    const char* text;
    std::set<std::string> neu;
  };
  const Fall faelle[] = {
      {"Straße", {"wort:de:strasse"}},
      {"STRASSE", {}},
      {"Wind", {"wort:de:wind", "wort:en:wind"}},
      {"café E-Mail", {}},
      {"12, 13! ...", {}},
      {"", {}},
      {"Haustür", {}},
      {"Haus Tür", {"wort:de:haus", "wort:de:tuer"}},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.text);
    EXPECT_EQ(s->wortschatz_pruefen(f.text), f.neu);
  }
  EXPECT_EQ(geschrieben(), 4);
}

TEST(Wortschatz, TheListsHaveTheirFormAndSize) {
  const std::regex form("[a-z]{2,15}");
  for (const auto* liste : {&wortschatz_liste::WORTSCHATZ_DE_ROH(), &wortschatz_liste::WORTSCHATZ_EN_ROH()}) {
    EXPECT_EQ(liste->size(), 750u);
    EXPECT_EQ(std::set<std::string>(liste->begin(), liste->end()).size(), liste->size());
    for (const auto& w : *liste) EXPECT_TRUE(std::regex_match(w, form)) << w;
  }
  std::size_t gemeinsam = 0;
  for (const auto& w : wortschatz_liste::WORTSCHATZ_DE_ROH()) gemeinsam += wortschatz_liste::WORTSCHATZ_EN().count(w);
  EXPECT_EQ(gemeinsam, 57u);
  for (const char* w : {"haus", "kueche", "schluessel", "strasse", "eichhoernchen", "fruehstueck", "empfaenger"}) {
    EXPECT_TRUE(wortschatz_liste::WORTSCHATZ_DE().count(w)) << w;
  }
  for (const char* w : {"house", "kitchen", "electricity", "cozy", "tournament"}) {
    EXPECT_TRUE(wortschatz_liste::WORTSCHATZ_EN().count(w)) << w;
  }
}

}  // namespace
// What the figures were read as is kept by their state: it moves with each
// change, also one an unreadable file keeps in memory, and never with a
// read or a change that changed nothing.
TEST_F(ZahlenTest, TheStateMovesWithEveryChangeAndWithNothingElse) {
  auto s = mit(Json{{"2026-03-10", tag(100)}}, Json{{"hoechst", {{"woerter", 500}}}});
  struct Fall {
    const char* name;
    std::function<void(Stats&)> schritt;
    bool bewegt;
  };
  const std::vector<Fall> faelle{
      {"the figures read", [](Stats& x) { (void)x.total_words(), (void)x.raw_days(), (void)x.tage_mit_mindestens(1); }, false},
      {"a dictation booked", [this](Stats& x) { x.record(12, 3.0, jetzt()); }, true},
      {"a new marker", [](Stats& x) { (void)x.merker_setzen("export"); }, true},
      {"the same marker again", [](Stats& x) { (void)x.merker_setzen("export"); }, false},
      {"a high-water mark below", [](Stats& x) { (void)x.hoechststaende(Json{{"woerter", 400}}); }, false},
      {"a high-water mark above", [](Stats& x) { (void)x.hoechststaende(Json{{"woerter", 600}}); }, true},
      {"the merged days of a sync", [](Stats& x) { x.set_raw_days(Json{{"2026-03-09", tag(40)}}); }, true},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    const std::uint64_t vorher = s->stand();
    f.schritt(*s);
    EXPECT_EQ(s->stand() != vorher, f.bewegt);
  }

  std::ofstream(_path_for({}), std::ios::trunc) << R"({"days": [1, 2]})";
  auto unlesbar = oeffnen();
  ASSERT_FALSE(unlesbar->ist_lesbar());
  const std::uint64_t vorher = unlesbar->stand();
  unlesbar->record(5, 1.0, jetzt());
  EXPECT_NE(unlesbar->stand(), vorher) << "kept in memory, not written";
  EXPECT_EQ(unlesbar->total_words(), 5);
}

}  // namespace quorvel::stats::testhilfe
