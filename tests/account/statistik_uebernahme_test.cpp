#include "account/statistik_uebernahme.h"

#include <gtest/gtest.h>

#include "account/konstanten.h"
#include "core/local_time.h"
#include "sitzung_fixture.h"

namespace quorvel::account {
namespace {

class StatistikTest : public testing::SitzungTest {};

// The stored numbers a base record holds before an answer comes in.
AccountState mit_basis() {
  AccountState st;
  st.srv_words_total = 1000;
  st.srv_day_key = "2026-12-28";
  st.srv_day_words = 50;
  st.srv_week_key = "2026-W52";
  st.srv_week_words = 300;
  st.srv_month_words = 700;
  st.srv_stats_at = 1.0;
  return st;
}

struct Zahlen {
  long long total;
  std::string day_key;
  long long day;
  std::string week_key;
  long long week;
  long long month;
};

Zahlen zahlen(const AccountState& st) {
  return {st.srv_words_total, st.srv_day_key, st.srv_day_words, st.srv_week_key, st.srv_week_words,
          st.srv_month_words};
}

struct Fall {
  const char* name;
  bool basis;
  Json stats;
  Zahlen erwartet;
};

class Zusammenfuehren : public StatistikTest, public ::testing::WithParamInterface<Fall> {};

TEST_P(Zusammenfuehren, NimmtNurWasDieRegelnErlauben) {
  const Fall& f = GetParam();
  AccountState st = f.basis ? mit_basis() : AccountState{};
  if (!f.basis) st.srv_words_total = 5000;  // a stale local figure, no server base
  _stats_uebernehmen(st, Json{{"stats", f.stats}});
  const Zahlen z = zahlen(st);
  EXPECT_EQ(z.total, f.erwartet.total);
  EXPECT_EQ(z.day_key, f.erwartet.day_key);
  EXPECT_EQ(z.day, f.erwartet.day);
  EXPECT_EQ(z.week_key, f.erwartet.week_key);
  EXPECT_EQ(z.week, f.erwartet.week);
  EXPECT_EQ(z.month, f.erwartet.month);
  EXPECT_DOUBLE_EQ(st.srv_stats_at, wand.load());
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, Zusammenfuehren,
    ::testing::Values(
        Fall{"ErsterBlockWieGesendet", false,
             {{"words_total", 10}, {"day_key", "d1"}, {"day_words", 2}, {"week_key", "w1"}, {"week_words", 3},
              {"month_words", 4}},
             {10, "d1", 2, "w1", 3, 4}},
        Fall{"VeralteteAntwortSenktNichts", true,
             {{"words_total", 900}, {"day_key", "2026-12-28"}, {"day_words", 40}, {"week_key", "2026-W51"},
              {"week_words", 10}, {"month_words", 600}},
             {1000, "2026-12-28", 50, "2026-W52", 300, 600}},
        Fall{"NeuerTagMitKleinererZahl", true,
             {{"words_total", 1001}, {"day_key", "2026-12-29"}, {"day_words", 1}, {"week_key", "2026-W52"},
              {"week_words", 301}},
             {1001, "2026-12-29", 1, "2026-W52", 301, 700}},
        Fall{"LeererTagesschluesselErsetzt", true, {{"day_key", ""}, {"day_words", 7}},
             {1000, "", 7, "", 300, 700}},
        Fall{"NegativWirdNullFehlendBleibt", true,
             {{"day_key", "2026-12-30"}, {"day_words", -5}, {"week_key", "2026-W52"}, {"month_words", "x"}},
             {1000, "2026-12-30", 0, "2026-W52", 300, 700}},
        Fall{"TextUndBruchzahlen", false, {{"words_total", " 12 "}, {"day_words", 3.9}, {"month_words", true}},
             {12, "", 3, "", 0, 1}}),
    testing::NachName());

TEST_F(StatistikTest, OhneBlockAendertSichNichtsAuchNichtDieKorrektur) {
  const AccountState vorher = mit_basis();
  for (const Json& antwort : {Json::object(), Json{{"stats", Json::array()}, {"zahlen_korrektur", {{"id", 9}}}},
                              Json{{"stats", "1"}}, Json::array(), Json()}) {
    AccountState st = vorher;
    _stats_uebernehmen(st, antwort);
    EXPECT_EQ(st, vorher) << antwort.dump();
  }
}

TEST_F(StatistikTest, NeueKorrekturDarfSenkenUndMerktDenHinweis) {
  AccountState st = mit_basis();
  st.srv_korrigiert = 80;
  const std::string lang(600, 'k');
  _stats_uebernehmen(st, {{"stats", {{"words_total", 400}, {"day_key", "2026-12-28"}, {"day_words", 5}}},
                          {"zahlen_korrektur", {{"id", 3}, {"summe", 20}, {"text", lang}, {"abzug", 600}}}});
  EXPECT_EQ(st.srv_words_total, 400);
  EXPECT_EQ(st.srv_day_words, 5);
  EXPECT_EQ(st.srv_korrektur_id, 3);
  EXPECT_EQ(st.srv_korrigiert, 80);  // a lower sum never lowers it
  EXPECT_EQ(st.korrektur_text, std::string(500, 'k'));
  EXPECT_EQ(st.korrektur_abzug, 600);
  EXPECT_EQ(st.korrektur_offen, 3);

  // The same correction again is no new one: the base protects the numbers.
  _stats_uebernehmen(st, {{"stats", {{"words_total", 300}}}, {"zahlen_korrektur", {{"id", 2}, {"gelesen", true}}}});
  EXPECT_EQ(st.srv_words_total, 400);
  EXPECT_EQ(st.korrektur_offen, 3);  // another id read clears nothing
  _stats_uebernehmen(st, {{"stats", Json::object()}, {"zahlen_korrektur", {{"id", 3}, {"gelesen", true}}}});
  EXPECT_EQ(st.korrektur_offen, 0);
  EXPECT_EQ(st.korrektur_text, "");
}

TEST_F(StatistikTest, GelesenerNeuerKorrekturBleibtOhneHinweis) {
  AccountState st = mit_basis();
  _stats_uebernehmen(st, {{"stats", {{"words_total", 10}}}, {"zahlen_korrektur", {{"id", 5}, {"gelesen", 1}, {"text", "t"}}}});
  EXPECT_EQ(st.srv_korrektur_id, 5);
  EXPECT_EQ(st.srv_words_total, 10);
  EXPECT_EQ(st.korrektur_offen, 0);
  EXPECT_EQ(st.korrektur_text, "");
}

TEST_F(StatistikTest, SerienWerte) {
  AccountState st = mit_basis();
  st.srv_best_streak = 9;
  st.srv_streak = 4;
  _stats_uebernehmen(st, {{"stats", {{"streak", nullptr}, {"best_streak", 3}}}});
  EXPECT_EQ(st.srv_streak, 0);
  EXPECT_EQ(st.srv_streak_day, local_time::now("%Y-%m-%d"));
  EXPECT_EQ(st.srv_best_streak, 9);
  st.srv_streak_day = "alt";
  _stats_uebernehmen(st, {{"stats", {{"best_streak", 12}}}});
  EXPECT_EQ(st.srv_streak_day, "alt");  // no "streak" key, no new day
  EXPECT_EQ(st.srv_best_streak, 12);
}

TEST_F(StatistikTest, SchnappschussNurFuerDieSitzungDerAnfrage) {
  const Json antwort = {{"stats", {{"words_total", 77}}}};
  // Signed out: nothing is written.
  _uebernehme_stats_snapshot(antwort);
  EXPECT_FALSE(std::filesystem::exists(datei()));

  const AccountState a = angemeldet("anna");
  save_state(a);
  // A request of another session, or from before a sign-in or sign-out.
  _uebernehme_stats_snapshot(antwort, angemeldet("bert"));
  _uebernehme_stats_snapshot(antwort, a, _state_generation.load() + 1);
  EXPECT_EQ(load_state().srv_words_total, 0);

  _uebernehme_stats_snapshot(antwort, a, _state_generation.load());
  EXPECT_EQ(load_state().srv_words_total, 77);
  _uebernehme_stats_snapshot({{"stats", {{"words_total", 88}}}});
  EXPECT_EQ(load_state().srv_words_total, 88);
}

}  // namespace
}  // namespace quorvel::account
