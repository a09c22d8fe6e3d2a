#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "app/fenster/statistik_regeln.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;


TEST(StatistikRegeln, LevelAndProgressFollowTheSquareSteps) {
  struct Fall {
    long long total;
    fenster::Stufe erwartet;
  };
  const Fall faelle[] = {
      {0, {1, 0, 0, 500}},       {499, {1, 100, 499, 500}}, {500, {2, 0, 0, 1500}},
      {2000, {3, 0, 0, 2500}},   {1250, {2, 50, 750, 1500}}, {-40, {1, 0, 0, 500}},
      {8000, {5, 0, 0, 4500}},   {7999, {4, 100, 3499, 3500}},
  };
  for (const Fall& f : faelle) {
    const fenster::Stufe s = fenster::stufe_aus_woertern(f.total);
    EXPECT_EQ(s.level, f.erwartet.level) << f.total;
    EXPECT_EQ(s.percent, f.erwartet.percent) << f.total;
    EXPECT_EQ(s.into, f.erwartet.into) << f.total;
    EXPECT_EQ(s.span, f.erwartet.span) << f.total;
    EXPECT_EQ(fenster::level_from_words(f.total), std::make_pair(f.erwartet.level, f.erwartet.percent));
  }
}

TEST(StatistikRegeln, TheComparisonWithYesterdayCarriesItsSign) {
  struct Fall {
    long long heute, gestern;
    std::optional<long long> prozent;
    const char* text;
  };
  const Fall faelle[] = {
      {10, 10, 0, "+0%"}, {0, 10, -100, "-100%"}, {15, 10, 50, "+50%"}, {5, 0, std::nullopt, ""},
      // Halves go to the even neighbour: 12.5 % and 37.5 %.
      {9, 8, 12, "+12%"}, {11, 8, 38, "+38%"},
  };
  for (const Fall& f : faelle) {
    EXPECT_EQ(fenster::vergleich_prozent(f.heute, f.gestern), f.prozent) << f.heute << "/" << f.gestern;
    if (f.prozent) {
      EXPECT_EQ(fenster::prozent_text(*f.prozent), f.text);
    }
  }
}

class Zeitzone : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* z = std::getenv("TZ")) alt_ = z;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    if (alt_) setenv("TZ", alt_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  std::optional<std::string> alt_;
};

TEST_F(Zeitzone, AnEntryInBothFormsWithMissingAndOddValues) {
  const fenster::Json voll = {{"text", "  eins\nzwei  "}, {"words", 2}, {"ts", 1700000000.5},
                     {"original_text", "eins zwo"}, {"correction_suggestion", "x"},
                     {"correction", {{"status", "preview"}}}, {"model", "large-v3"}};
  EXPECT_EQ(fenster::kurzform(voll), (fenster::Json{{"text", "  eins zwei  "}, {"words", 2}, {"time", "22:13"}}));
  const fenster::Json form = fenster::anzeigeform(voll, 11, true);
  EXPECT_EQ(form, (fenster::Json{{"text", "eins zwei"}, {"full", "  eins\nzwei  "}, {"original", "eins zwo"},
                        {"correctionSuggestion", "x"}, {"correctionStatus", "preview"}, {"words", 2},
                        {"time", "22:13"}, {"day", "14.11.2023"}, {"ts", 1700000000.5}, {"nr", 11},
                        {"model", "large-v3"}}));
  // The status shows only with the switch on and for the known states.
  EXPECT_EQ(fenster::anzeigeform(voll, 1, false)["correctionStatus"], "");
  EXPECT_EQ(fenster::anzeigeform(fenster::Json{{"correction", {{"status", "failed"}}}}, 1, true)["correctionStatus"], "");
  EXPECT_EQ(fenster::anzeigeform(fenster::Json{{"correction", "inserted"}}, 1, true)["correctionStatus"], "");

  const fenster::Json leer = fenster::anzeigeform(fenster::Json{{"text", nullptr}, {"words", ""}}, 1, true);
  EXPECT_EQ(leer["text"], "");
  EXPECT_EQ(leer["words"], 0);
  EXPECT_EQ(leer["ts"], 0.0);
  EXPECT_EQ(leer["day"], "01.01.1970");
  EXPECT_EQ(leer.size(), 11u);

  EXPECT_EQ(fenster::papierkorbform(fenster::Json{{"text", "zwei\nZeilen "}, {"words", 2}, {"ts", 1740992700}}),
            (fenster::Json{{"text", "zwei Zeilen"}, {"full", "zwei\nZeilen "}, {"words", 2}, {"time", "09:05"},
                  {"day", "03.03.2025"}, {"ts", 1740992700.0}}));
  EXPECT_EQ(fenster::papierkorbform(fenster::Json::object())["day"], "01.01.1970");
  // Values that read as no number, or no local time, are a fault of the entry.
  EXPECT_THROW(fenster::papierkorbform(fenster::Json{{"ts", "gestern"}}), std::invalid_argument);
  EXPECT_THROW(fenster::anzeigeform(fenster::Json{{"words", "viele"}}, 1, false), std::invalid_argument);
  EXPECT_THROW(fenster::papierkorbform(fenster::Json{{"ts", 1e300}}), std::out_of_range);
}

TEST(StatistikRegeln, TheTallyKeepsTheLargerSumAndAZeroClearsTheEstimate) {
  fenster::DiktatLauf lauf;
  EXPECT_TRUE(vorlaeufige_melden(lauf, 52, 0.0));
  EXPECT_TRUE(gesprochene_melden(lauf, 15, 0.0));
  EXPECT_EQ(lauf_zahl(lauf), 52);
  EXPECT_TRUE(gesprochene_melden(lauf, 60, 0.0));
  EXPECT_EQ(lauf_zahl(lauf), 60);
  // The same sum again changes nothing; a mark alone is kept silently.
  EXPECT_FALSE(gesprochene_melden(lauf, 60, 1000.0));
  EXPECT_EQ(lauf.ab, 1000.0);
  EXPECT_FALSE(gesprochene_melden(lauf, 60, -1.0));
  EXPECT_EQ(lauf.ab, 1000.0);
  // The estimate may fall.
  EXPECT_TRUE(vorlaeufige_melden(lauf, 70, 0.0));
  EXPECT_TRUE(vorlaeufige_melden(lauf, 65, 0.0));
  EXPECT_EQ(lauf_zahl(lauf), 65);

  fenster::DiktatLauf start{0, 37, 0.0};
  EXPECT_TRUE(gesprochene_melden(start, 0, 0.0));
  EXPECT_EQ(start.vorschau, 0);
  EXPECT_FALSE(gesprochene_melden(start, -5, 0.0));
  EXPECT_EQ(start.woerter, 0);
}

TEST(StatistikRegeln, TheTallyStopsCountingOnceTheStatisticsHoldItsWords) {
  const auto gebucht = [](long long n) { return [n](double) { return n; }; };
  EXPECT_EQ(lauf_offen(fenster::DiktatLauf{10, 20, 500.0}, gebucht(0)), 20);
  EXPECT_EQ(lauf_offen(fenster::DiktatLauf{10, 20, 500.0}, gebucht(3)), 0);
  // Without a mark, or a store without the reading, only a refresh ends it.
  EXPECT_EQ(lauf_offen(fenster::DiktatLauf{10, 20, 0.0}, gebucht(3)), 20);
  EXPECT_EQ(lauf_offen(fenster::DiktatLauf{10, 20, 500.0}, nullptr), 20);
  EXPECT_EQ(lauf_offen(fenster::DiktatLauf{}, gebucht(0)), 0);
}

}  // namespace
}  // namespace quorvel::start
