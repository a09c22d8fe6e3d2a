// The ranking's paths of the service.
#include "dienst_fixture.h"
#include "records/namensfilter/wortlisten.h"

namespace quorvel::konto::testing {
namespace {

using nlohmann::json;

class Rangliste : public DienstTest {
 protected:
  std::string teilnehmer(const std::string& email) {
    const std::string t = anmelden(email)["access"];
    annehmen(t);
    return t;
  }
};

TEST_F(Rangliste, WithoutTokenOrLegalTermsNothingIsStored) {
  EXPECT_EQ(post("/leaderboard/ingest", {{"seq", 1}, {"words", 3}, {"day", "2026-03-10"}}).status, 401);
  const std::string ohne = anmelden("ohne@example.org")["access"];
  for (const auto& [pfad, body] : std::vector<std::pair<std::string, json>>{
           {"/leaderboard/ingest", {{"seq", 1}, {"words", 3}, {"day", "2026-03-10"}}},
           {"/leaderboard/activity", {{"points", json::array()}}},
           {"/profile", {{"handle", "Ohne"}, {"country", ""}, {"lb_opt_in", true}}}}) {
    const auto r = post(pfad, body, ohne);
    EXPECT_EQ(r.status, 403) << pfad;
    EXPECT_EQ(r.body["code"], "legal_acceptance_required") << pfad;
  }
  EXPECT_EQ(get("/leaderboard?period=week&day=2026-03-10", ohne).status, 403);
}

// The account's export names its ranking profile once there is one, beside
// its word figures and its diagnostics choice.
TEST_F(Rangliste, TheExportCarriesTheProfileAndTheWordFigures) {
  const std::string a = teilnehmer("a@example.org");
  const auto exportiert = [&] { return post("/konto/export", {{"passwort", "richtig-geheim"}}, a).body["daten"]; };
  auto vorher = exportiert();
  EXPECT_TRUE(vorher["profile"].is_null());
  EXPECT_EQ(vorher["diagnostics_consent"], (json{{"active", false}, {"granted_at", 0}}));
  ASSERT_EQ(post("/profile", {{"handle", "Anna"}, {"country", "AT"}, {"lb_opt_in", true}}, a).status, 200);
  ASSERT_EQ(post("/leaderboard/ingest", {{"seq", 1}, {"words", 40}, {"day", "2026-03-10"}, {"report_id", "r-1"}}, a).status,
            200);
  const auto nachher = exportiert();
  EXPECT_EQ(nachher["profile"],
            (json{{"handle", "Anna"}, {"country", "AT"}, {"lb_opt_in", true}, {"battle_opt_in", false}}));
  EXPECT_EQ(nachher["stats"], get("/me", a).body["stats"]);
}

TEST_F(Rangliste, AReportIsCountedOnceAndRanked) {
  const std::string a = teilnehmer("a@example.org");
  const std::string b = teilnehmer("b@example.org");
  EXPECT_EQ(post("/profile", {{"handle", "Anna"}, {"country", ""}, {"lb_opt_in", true}}, a).status, 200);
  EXPECT_EQ(post("/profile", {{"handle", "Benno"}, {"country", ""}, {"lb_opt_in", true}}, b).status, 200);
  const json bericht = {{"seq", 1}, {"words", 40}, {"day", "2026-03-10"}, {"activity_at", 1.0}, {"report_id", "r-1"}};
  auto r = post("/leaderboard/ingest", bericht, a);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, (json{{"ok", true}, {"deduped", false}, {"added", 40}}));
  r = post("/leaderboard/ingest", bericht, a);
  EXPECT_EQ(r.body, (json{{"ok", true}, {"deduped", true}, {"added", 0}}));
  EXPECT_EQ(post("/leaderboard/ingest", {{"seq", 1}, {"words", 60}, {"day", "2026-03-09"}}, b).body["added"], 60);
  r = get("/leaderboard?period=week&day=2026-03-10", a);
  ASSERT_EQ(r.status, 200) << r.body.dump();
  EXPECT_EQ(r.body["von"], "2026-03-09");
  EXPECT_EQ(r.body["bis"], "2026-03-15");
  EXPECT_EQ(r.body["top"], (json::array({{{"rank", 1}, {"handle", "Benno"}, {"words", 60}},
                                          {{"rank", 2}, {"handle", "Anna"}, {"words", 40}}})));
  EXPECT_EQ(r.body["you"], (json{{"rank", 2}, {"handle", "Anna"}, {"words", 40}}));
  EXPECT_EQ(get("/leaderboard?period=day&day=2026-03-09", a).body["you"]["words"], 0);
  EXPECT_EQ(get("/leaderboard?period=month&day=2026-03-31", a).body["von"], "2026-03-01");
  EXPECT_EQ(get("/leaderboard?period=total&day=2026-03-31", a).body["top"].size(), 2u);
  EXPECT_EQ(post("/leaderboard/activity", {{"points", {{{"day", "2026-03-08"}, {"activity_at", 2.0}}}}}, a).body["ok"], true);
}

TEST_F(Rangliste, BadInputIsRefusedWithItsCode) {
  const std::string a = teilnehmer("a@example.org");
  struct Fall {
    const char* methode;
    std::string pfad;
    json body;
    int status;
    const char* code;
  };
  const Fall faelle[] = {
      {"GET", "/leaderboard?period=year&day=2026-03-10", nullptr, 400, "period_invalid"},
      {"GET", "/leaderboard?period=week&day=2026-3-10", nullptr, 400, "day_invalid"},
      {"POST", "/leaderboard/ingest", {{"seq", 1}, {"words", -5}, {"day", "2026-03-10"}}, 400, "words_invalid"},
      {"POST", "/leaderboard/ingest", {{"seq", 1}, {"words", "5"}, {"day", "2026-03-10"}}, 400, "words_invalid"},
      {"POST", "/leaderboard/ingest", {{"seq", 1}, {"words", 5}, {"day", "2026-02-30"}}, 400, "day_invalid"},
      {"POST", "/leaderboard/activity", {{"points", {{{"day", "gestern"}}}}}, 400, "points_invalid"},
      {"POST", "/profile", {{"handle", "ab"}, {"lb_opt_in", true}}, 400, "handle_invalid"},
      {"POST", "/profile", {{"handle", "a b c"}, {"lb_opt_in", true}}, 400, "handle_invalid"},
      {"POST", "/profile", {{"handle", "Anna\xC2\xA0X"}, {"lb_opt_in", true}}, 400, "handle_invalid"},
      {"POST", "/profile", {{"handle", "Anna\xE2\x80\x8BX"}, {"lb_opt_in", true}}, 400, "handle_invalid"},
      {"POST", "/profile", {{"handle", "Anna\xF0\x9F\x98\x80"}, {"lb_opt_in", true}}, 400, "handle_invalid"},
      {"POST", "/profile", {{"handle", "abcdefghijklmnopqrstu"}, {"lb_opt_in", true}}, 400, "handle_invalid"},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.pfad + " " + f.body.dump());
    const auto r = std::string(f.methode) == "GET" ? get(f.pfad, a) : post(f.pfad, f.body, a);
    EXPECT_EQ(r.status, f.status);
    EXPECT_EQ(r.body["code"], f.code);
  }
  // The service refuses what the program's name check refuses, and says why.
  for (const auto& [name, grund] : std::vector<std::pair<std::string, std::string>>{
           {"ab", "zu_kurz"}, {"Anna\xC2\xA0X", "format"}, {"Mr" + wortlisten::SCHWER().front() + "99", "wort"}}) {
    const auto r = post("/profile", {{"handle", name}, {"lb_opt_in", true}}, a);
    EXPECT_EQ(r.body["grund"], grund) << name;
  }
  EXPECT_EQ(get("/leaderboard?period=total&day=2026-03-10", a).body["you"]["words"], 0);
  const std::string b = teilnehmer("b@example.org");
  ASSERT_EQ(post("/profile", {{"handle", "Jürgen"}, {"lb_opt_in", true}}, a).status, 200);
  const auto r = post("/profile", {{"handle", "Jürgen"}, {"lb_opt_in", true}}, b);
  EXPECT_EQ(r.status, 409);
  EXPECT_EQ(r.body["code"], "handle_taken");
}

TEST_F(Rangliste, TooManyReportsAreAnsweredWithRetryAfter) {
  const std::string a = teilnehmer("a@example.org");
  Ergebnis r;
  for (int i = 0; i < 25 && r.status != 429; ++i) {
    r = post("/profile", {{"handle", "Anna"}, {"lb_opt_in", true}}, a);
  }
  EXPECT_EQ(r.status, 429);
  EXPECT_FALSE(r.retry_after.empty());
}

}  // namespace
}  // namespace quorvel::konto::testing

// The program's own ranking client on its main path against this service.
#include "records/leaderboard.h"

namespace quorvel::konto::testing {
namespace {

TEST_F(Rangliste, TheClientsMainPathAgainstTheService) {
  const std::string a = teilnehmer("haupt@example.org");
  leaderboard::setze_server(dienst_->basis());
  const auto [ok, satz] = leaderboard::set_profile("Haupt", "", true, a);
  EXPECT_TRUE(ok) << satz;
  leaderboard::Meldung m{.seq = 1, .words = 12, .access_token = a, .report_id = "bericht-1",
                         .aktivitaet = {{"activity_at", 1.0}, {"zeit_offset", 60}}};
  const auto erst = leaderboard::ingest(m);
  EXPECT_EQ(erst["ok"], true) << erst.dump();
  EXPECT_EQ(erst["hinzu"], 12);
  const auto wieder = leaderboard::ingest(m);
  EXPECT_EQ(wieder["verworfen"], true);
  EXPECT_EQ(wieder["ok"], false);
  const auto liste = leaderboard::fetch("day", a);
  ASSERT_TRUE(std::holds_alternative<leaderboard::Json>(liste));
  EXPECT_EQ(std::get<leaderboard::Json>(liste)["you"]["rank"], 1);
  EXPECT_EQ(std::get<leaderboard::Json>(liste)["you"]["words"], 12);
  const leaderboard::Json punkte = {{{"activity_at", 1.0}, {"day", leaderboard::heutiger_tag()}, {"words", 1}}};
  EXPECT_TRUE(leaderboard::sync_activity(punkte, a, 6.0, "Europe/Berlin", 60));
  const std::string b = teilnehmer("gegner@example.org");
  EXPECT_TRUE(leaderboard::set_profile("Herausforderer", "", true, b, 6.0, true).first);
  const auto gefunden = leaderboard::battle_suche("herau", a);
  ASSERT_TRUE(std::holds_alternative<leaderboard::Json>(gefunden));
  EXPECT_EQ(std::get<leaderboard::Json>(gefunden)["t"], leaderboard::Json::array({"Herausforderer"}));
  EXPECT_TRUE(std::holds_alternative<leaderboard::Json>(leaderboard::battle_anfrage("Herausforderer", "woche", a)));
  const auto stand = leaderboard::battle_fetch(b);
  ASSERT_TRUE(std::holds_alternative<leaderboard::Json>(stand));
  EXPECT_EQ(std::get<leaderboard::Json>(stand)["an"][0]["gegner"], "Haupt");
  leaderboard::setze_server({});
}

}  // namespace
}  // namespace quorvel::konto::testing

namespace quorvel::konto::testing {
namespace {

TEST_F(Rangliste, ABattleIsFoundChallengedAnsweredAndGivenUp) {
  const std::string a = teilnehmer("a@example.org");
  const std::string b = teilnehmer("b@example.org");
  const std::string c = teilnehmer("c@example.org");
  ASSERT_EQ(post("/profile", {{"handle", "Anna"}, {"lb_opt_in", true}, {"battle_opt_in", true}}, a).status, 200);
  ASSERT_EQ(post("/profile", {{"handle", "Annabel"}, {"lb_opt_in", true}, {"battle_opt_in", true}}, b).status, 200);
  ASSERT_EQ(post("/profile", {{"handle", "Anton"}, {"lb_opt_in", true}}, c).status, 200);  // not findable
  EXPECT_EQ(get("/battle/suche?q=an", b).body, (json{{"t", {"Anna"}}}));
  EXPECT_EQ(get("/battle/suche?q=a", b).body["code"], "suche_zu_kurz");
  EXPECT_EQ(post("/battle/anfrage", {{"an", "Anna"}, {"d", "jahr"}}, b).body["code"], "dauer_invalid");
  EXPECT_EQ(post("/battle/anfrage", {{"an", "Anton"}, {"d", "woche"}}, b).body["code"], "nicht_gefunden");
  EXPECT_EQ(post("/battle/anfrage", {{"an", "Annabel"}, {"d", "woche"}}, b).body["code"], "selbst_anfrage");
  const auto r = post("/battle/anfrage", {{"an", "Anna"}, {"d", "woche"}}, b);
  ASSERT_EQ(r.status, 200) << r.body.dump();
  const std::string id = r.body["id"];
  EXPECT_EQ(get("/battle", a).body["an"][0]["gegner"], "Annabel");
  EXPECT_EQ(get("/battle", b).body["aus"][0]["id"], id);
  // Another account's challenge is refused, nothing changes.
  EXPECT_EQ(post("/battle/antwort", {{"id", id}, {"ja", true}}, c).body["code"], "nicht_gefunden");
  EXPECT_EQ(post("/battle/zurueck", {{"id", id}}, a).body["code"], "nicht_gefunden");
  EXPECT_EQ(post("/battle/antwort", {{"id", id}, {"ja", true}}, a).status, 200);
  EXPECT_EQ(post("/leaderboard/ingest", {{"seq", 1}, {"words", 30}, {"day", "2026-03-10"}}, b).status, 200);
  const auto laeuft = get("/battle", a).body["l"];
  EXPECT_EQ(laeuft["gegner"], "Annabel");
  EXPECT_EQ(laeuft["gegner_woerter"], 30);
  EXPECT_EQ(post("/battle/anfrage", {{"an", "Anna"}, {"d", "24h"}}, b).body["code"], "schon_battle");
  EXPECT_EQ(post("/battle/aufgeben", json::object(), a).status, 200);
  EXPECT_EQ(post("/battle/aufgeben", json::object(), a).body["code"], "kein_battle");
  const auto fertig = get("/battle", b).body;
  EXPECT_TRUE(fertig["l"].is_null());
  EXPECT_EQ(fertig["v"][0]["aufgegeben"], "gegner");
}

}  // namespace
}  // namespace quorvel::konto::testing
