// The word statistics the service hands the apps, and the acknowledgement
// of a count correction.
#include "dienst_fixture.h"
#include "konto/dienst_intern.h"
#include "konto/krypto.h"

namespace quorvel::konto::testing {
namespace {

using nlohmann::json;

TEST(Serien, RunsOfActiveDays) {
  struct Fall {
    std::vector<std::string> tage;
    int64_t aktuell, beste;
  };
  const std::string heute = "2026-03-11";
  for (const auto& f : std::vector<Fall>{
           {{}, 0, 0},
           {{"2026-03-11"}, 1, 1},
           {{"2026-03-09", "2026-03-10"}, 2, 2},                              // ends yesterday: still running
           {{"2026-03-08", "2026-03-09"}, 0, 2},                              // a gap of a day ends it
           {{"2026-02-27", "2026-02-28", "2026-03-01", "2026-03-10"}, 1, 3},  // across the month's end
           {{"kaputt", "2026-02-30", "2026-03-11"}, 1, 1},                    // no days, left out
           {{"2026-03-11", "2026-03-12", "2026-03-13"}, 1, 1},                // days after today count not
       }) {
    const Serien s = serien(f.tage, heute);
    EXPECT_EQ(s.aktuell, f.aktuell) << ::testing::PrintToString(f.tage);
    EXPECT_EQ(s.beste, f.beste) << ::testing::PrintToString(f.tage);
  }
}

class Zahlen : public DienstTest {
 protected:
  // Wednesday, 2026-03-11, noon UTC.
  void SetUp() override {
    uhr_ = 1773230400;
    DienstTest::SetUp();
  }
  std::string teilnehmer(const std::string& email) {
    const std::string t = anmelden(email)["access"];
    annehmen(t);
    return t;
  }
  void melden(const std::string& token, const std::string& tag, int64_t woerter, const std::string& id) {
    const json b = {{"seq", 1}, {"words", woerter}, {"day", tag}, {"activity_at", 1.0}, {"report_id", id}};
    ASSERT_EQ(post("/leaderboard/ingest", b, token).status, 200);
  }
};

TEST_F(Zahlen, TokenAnswersAndMeCarryTheAccountsFigures) {
  auto erst = anmelden("z@example.org");
  // Before any report every figure is 0 and the keys name today and Monday.
  EXPECT_EQ(erst["stats"], (json{{"words_total", 0}, {"day_key", "2026-03-11"}, {"day_words", 0},
                                 {"week_key", "2026-03-09"}, {"week_words", 0}, {"month_words", 0},
                                 {"streak", 0}, {"best_streak", 0}}));
  const std::string t = erst["access"];
  annehmen(t);
  melden(t, "2026-02-27", 5, "r1");  // last month
  melden(t, "2026-03-02", 7, "r2");  // last week
  melden(t, "2026-03-10", 11, "r3");
  melden(t, "2026-03-11", 13, "r4");
  melden(t, "2026-03-11", 13, "r4");  // the same report again counts once
  const json erwartet = {{"words_total", 36}, {"day_key", "2026-03-11"}, {"day_words", 13},
                         {"week_key", "2026-03-09"}, {"week_words", 24}, {"month_words", 31},
                         {"streak", 2},  {"best_streak", 2}};
  EXPECT_EQ(get("/me", t).body["stats"], erwartet);
  const std::string neu = krypto::zufall_token();
  const auto r = post("/refresh", {{"refresh", erst["refresh"]}, {"next_refresh", neu}, {"app_version", "1.1"}});
  ASSERT_EQ(r.status, 200) << r.body.dump();
  EXPECT_EQ(r.body["stats"], erwartet);
}

TEST_F(Zahlen, TheCorrectionAcknowledgementNeedsASessionAndAnId) {
  const std::string t = teilnehmer("k@example.org");
  EXPECT_EQ(post("/zahlen/korrektur-gelesen", {{"id", 3}}).status, 401);
  for (const json& body : {json::object(), json{{"id", "3"}}, json{{"id", 0}}, json{{"id", -2}}, json{{"id", 1.5}}}) {
    const auto r = post("/zahlen/korrektur-gelesen", body, t);
    EXPECT_EQ(r.status, 400) << body.dump();
    EXPECT_EQ(r.body["code"], "id_invalid") << body.dump();
  }
  EXPECT_EQ(post("/zahlen/korrektur-gelesen", {{"id", 3}}, t).body, (json{{"ok", true}}));
}

}  // namespace
}  // namespace quorvel::konto::testing
