// The ranking client against the fake account server: the request form,
// the outcome classes per route, the legal-terms lock and the texts.
#include "records/leaderboard.h"

#include <gtest/gtest.h>

#include <ctime>

#include "account/haken.h"
#include "account/rechtsstand_sperre.h"
#include "core/local_time.h"
#include "fake_server/konto_server.h"

namespace quorvel::leaderboard {
namespace {

using testing::FakeKontoServer;
using S = FakeKontoServer::Skript;

const Json LEGAL = {{"code", "legal_acceptance_required"}};

class Rangliste : public ::testing::Test {
 protected:
  void SetUp() override {
    account::rechtsstand_sperre::freigeben();
    setze_server(server.basis());
    account::haken::setze_i18n({[](const std::string& k) { return k.rfind("lb.err.", 0) == 0 || k == "konto.err.legal_acceptance_required"; },
                                [](const std::string& k, const account::haken::Platzhalter&) { return "T(" + k + ")"; }});
  }
  void TearDown() override {
    account::haken::setze_i18n({});
    account::rechtsstand_sperre::freigeben();
    setze_server({});
  }
  std::size_t gesendet() const { return server.anfragen().size(); }
  FakeKontoServer server;
};

bool ist_json(const Ergebnis& e, const Json& erwartet) {
  return std::holds_alternative<Json>(e) && std::get<Json>(e) == erwartet;
}

TEST_F(Rangliste, RequestsCarryTheirHeadersAndExactBodies) {
  server.skript("/profile", {FakeKontoServer::json(200, {{"ok", true}})});
  EXPECT_EQ(set_profile("Zoë", "", 1, "tok", 6.0, false), (std::pair<bool, std::string>{true, ""}));
  server.skript("/battle/aufgeben", {FakeKontoServer::text(200, "", "application/json")});
  EXPECT_TRUE(ist_json(battle_aufgeben("tok"), {{"ok", true}}));
  server.skript("/leaderboard", {FakeKontoServer::json(200, {{"top", Json::array()}})});
  EXPECT_TRUE(ist_json(fetch("month", "tok"), {{"top", Json::array()}}));
  const auto a = server.anfragen();
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0].roh, R"({"handle": "Zo\u00eb", "country": "", "lb_opt_in": true, "battle_opt_in": false})");
  EXPECT_EQ(a[0].kopfwert("Content-Type"), "application/json");
  EXPECT_EQ(a[0].kopfwert("User-Agent"), "Quorvel-Desktop");
  EXPECT_EQ(a[0].kopfwert("Authorization"), "Bearer tok");
  EXPECT_EQ(a[1].roh, "{}");
  EXPECT_EQ(a[2].methode, "GET");
  EXPECT_EQ(a[2].anfrage, "period=month&day=" + heutiger_tag());
  EXPECT_FALSE(a[2].kopfwert("Content-Type"));
}

TEST_F(Rangliste, TheDayIsTheLocalCalendarDay) {
  const char* alt = std::getenv("TZ");
  const std::string vorher = alt ? alt : "";
  ::setenv("TZ", "Asia/Tokyo", 1);
  ::tzset();
  const std::time_t jetzt = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&jetzt, &tm);
  char tag[16];
  std::strftime(tag, sizeof tag, "%Y-%m-%d", &tm);
  EXPECT_EQ(heutiger_tag(), tag);
  if (alt) {
    ::setenv("TZ", vorher.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

TEST_F(Rangliste, TheReadingRoutesTellTheirOutcomes) {
  using Route = std::function<Ergebnis(std::string_view token)>;
  const std::pair<const char*, Route> routen[] = {
      {"/leaderboard", [](std::string_view t) { return fetch("week", t, 2.0); }},
      {"/battle", [](std::string_view t) { return battle_fetch(t, 2.0); }},
  };
  for (const auto& [pfad, route] : routen) {
    SCOPED_TRACE(pfad);
    const std::size_t vorher = gesendet();
    EXPECT_TRUE(std::holds_alternative<std::monostate>(route("")));
    EXPECT_EQ(gesendet(), vorher);
    server.skript(pfad, {FakeKontoServer::json(200, {{"x", 1}}), FakeKontoServer::json(429, {{"code", "rate"}}), FakeKontoServer::json(500, nullptr),
                         FakeKontoServer::text(200, "kein json", "text/plain"), FakeKontoServer::json(403, LEGAL)});
    EXPECT_TRUE(ist_json(route("tok"), {{"x", 1}}));
    EXPECT_TRUE(std::holds_alternative<RateLimited>(route("tok")));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(route("tok")));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(route("tok")));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(route("tok")));
    // The ranking does not read the refusal, the battle state feeds the lock.
    EXPECT_EQ(account::rechtsstand_sperre::gesperrt(), std::string(pfad) == "/battle");
    account::rechtsstand_sperre::freigeben();
  }
}

TEST_F(Rangliste, BattleActionsGiveRefusalMapsAndTheirCodes) {
  server.skript("/battle/anfrage", {FakeKontoServer::json(400, {{"code", " selbst_anfrage "}}), FakeKontoServer::text(500, "", "text/plain"),
                                    FakeKontoServer::text(200, "nicht json", "text/plain"), FakeKontoServer::json(429, {{"code", "x"}}),
                                    FakeKontoServer::json(400, {{"code", 5}}), FakeKontoServer::json(409, LEGAL)});
  EXPECT_TRUE(ist_json(battle_anfrage("Ben", "woche", "tok"), {{"fehler", "selbst_anfrage"}}));
  EXPECT_TRUE(ist_json(battle_anfrage("Ben", "woche", "tok"), {{"fehler", "http_500"}}));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(battle_anfrage("Ben", "woche", "tok")));
  EXPECT_TRUE(std::holds_alternative<RateLimited>(battle_anfrage("Ben", "woche", "tok")));
  EXPECT_TRUE(ist_json(battle_anfrage("Ben", "woche", "tok"), {{"fehler", "5"}}));
  EXPECT_FALSE(account::rechtsstand_sperre::gesperrt());
  EXPECT_TRUE(ist_json(battle_anfrage("Ben", "woche", "tok"), {{"fehler", "legal_acceptance_required"}}));
  EXPECT_TRUE(account::rechtsstand_sperre::gesperrt());
  // The battle routes send while the lock holds.
  server.skript("/battle/antwort", {FakeKontoServer::json(200, {{"ok", true}})});
  EXPECT_TRUE(ist_json(battle_antwort(7, 1, "tok"), {{"ok", true}}));
  server.skript("/battle/suche", {FakeKontoServer::json(400, {{"code", "suche_zu_kurz"}})});
  EXPECT_TRUE(ist_json(battle_suche("Jürgen & Co", "tok"), {{"fehler", "suche_zu_kurz"}}));
  (void)battle_zurueck("a1", "tok");
  const auto a = server.anfragen();
  EXPECT_EQ(a[0].roh, R"({"an": "Ben", "d": "woche"})");
  EXPECT_EQ(a[6].roh, R"({"id": 7, "ja": true})");
  EXPECT_EQ(a[7].anfrage, "q=J%C3%BCrgen+%26+Co");
  EXPECT_EQ(a[8].roh, R"({"id": "a1"})");
  EXPECT_EQ(_formular("a b&c=d"), "q=a+b%26c%3Dd");
}

TEST_F(Rangliste, TheProfileAnswersWithSentences) {
  struct Fall {
    S antwort;
    bool ok;
    std::string satz;
  };
  const Fall faelle[] = {
      {FakeKontoServer::json(200, {{"ok", true}}), true, ""},
      {FakeKontoServer::text(204, "", "text/plain"), false, ""},
      {FakeKontoServer::json(409, {{"code", "handle_taken"}}), false, "T(lb.err.handle_taken)"},
      {FakeKontoServer::json(409, {{"code", "handle_limit"}}), false, "T(lb.err.handle_limit)"},
      {FakeKontoServer::json(429, {{"code", "handle_limit"}}), false, "T(lb.err.handle_limit)"},
      {FakeKontoServer::text(400, "[]", "application/json"), false, "T(lb.err.save_failed)"},
      {FakeKontoServer::json(400, {{"code", "seltsam"}}), false, "T(lb.err.save_failed) [K-900]"},
      {FakeKontoServer::abbruch(), false, "T(lb.err.no_connection)"},
  };
  for (const Fall& f : faelle) {
    server.skript("/profile", {f.antwort});
    const auto [ok, satz] = set_profile("Ben", "", "", "tok");
    EXPECT_EQ(ok, f.ok) << satz;
    EXPECT_EQ(satz, f.satz);
  }
  EXPECT_EQ(server.anfragen().back().roh, R"({"handle": "Ben", "country": "", "lb_opt_in": false})");
  server.skript("/profile", {FakeKontoServer::json(403, LEGAL)});
  EXPECT_EQ(set_profile("Ben", "", true, "tok").second, "T(konto.err.legal_acceptance_required)");
  const std::size_t vorher = gesendet();
  EXPECT_EQ(set_profile("Ben", "", true, "tok"), (std::pair<bool, std::string>{false, "T(konto.err.legal_acceptance_required)"}));
  EXPECT_EQ(gesendet(), vorher);
  // The ranking still asks while the lock holds.
  (void)fetch("week", "tok");
  EXPECT_EQ(gesendet(), vorher + 1);
}

TEST_F(Rangliste, AWordReportTellsDeliveredDiscardedAndOpen) {
  struct Fall {
    const char* wie;
    S antwort;
    Json erwartet;
  };
  const Json offen500 = {{"ok", false}, {"verworfen", false}, {"hinzu", 0}, {"fehler", "HTTP 500"}};
  const Fall faelle[] = {
      {"delivered", FakeKontoServer::json(200, {{"added", 5}}), {{"ok", true}, {"verworfen", false}, {"hinzu", 5}, {"fehler", ""}, {"capped", false}}},
      {"deduped", FakeKontoServer::json(200, {{"deduped", true}, {"added", 0}}),
       {{"ok", false}, {"verworfen", true}, {"hinzu", 0}, {"fehler", ""}, {"capped", false}}},
      {"500 empty", FakeKontoServer::text(500, "", "text/plain"), offen500},
      {"401", FakeKontoServer::json(401, {{"code", "token_invalid"}}), {{"ok", false}, {"verworfen", false}, {"hinzu", 0}, {"fehler", "HTTP 401"}}},
      {"429", FakeKontoServer::json(429, nullptr), {{"ok", false}, {"verworfen", false}, {"hinzu", 0}, {"fehler", "HTTP 429"}}},
      {"400 refused for good", FakeKontoServer::json(400, {{"code", "words_invalid"}}),
       {{"ok", false}, {"verworfen", true}, {"hinzu", 0}, {"fehler", "HTTP 400"}}},
      {"422 refused for good", FakeKontoServer::json(422, nullptr), {{"ok", false}, {"verworfen", true}, {"hinzu", 0}, {"fehler", "HTTP 422"}}},
      {"204", FakeKontoServer::text(204, "", "text/plain"), {{"ok", false}, {"verworfen", false}, {"hinzu", 0}, {"fehler", "HTTP 204"}}},
      {"not json", FakeKontoServer::text(200, "<html>", "text/html"), {{"ok", false}, {"verworfen", false}, {"hinzu", 0}, {"fehler", "ValueError"}}},
      {"a list", FakeKontoServer::json(200, Json::array()), {{"ok", false}, {"verworfen", false}, {"hinzu", 0}, {"fehler", "ValueError"}}},
      {"legal", FakeKontoServer::json(409, LEGAL),
       {{"ok", false}, {"verworfen", false}, {"hinzu", 0}, {"fehler", "rechtsstand"}, {"rechtsstand", true}}},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.wie);
    account::rechtsstand_sperre::freigeben();
    server.skript("/leaderboard/ingest", {f.antwort});
    EXPECT_EQ(ingest({.seq = 1, .words = 5, .access_token = "tok"}), f.erwartet);
  }
  const std::size_t vorher = gesendet();
  EXPECT_EQ(ingest({.seq = 2, .words = 5, .access_token = "tok"})["rechtsstand"], true);
  EXPECT_EQ(gesendet(), vorher);
}

TEST_F(Rangliste, AWordReportCarriesItsDayAndActivityOrItsLateBooking) {
  server.skript("/leaderboard/ingest", {FakeKontoServer::json(200, {}), FakeKontoServer::json(200, {}), FakeKontoServer::json(200, {})});
  const Json aktivitaet = {{"day", "2026-03-11"}, {"activity_at", 1.5}, {"zeit_zone", ""},
                           {"activity_days", Json::array()}};
  (void)ingest({.seq = 3, .words = 7, .access_token = "t", .report_id = "", .aktivitaet = aktivitaet});
  (void)ingest({.seq = 4, .words = 7, .access_token = "t", .nachtrag = true, .report_id = "r1",
                .aktivitaet = {{"activity_at", 1.5}, {"zeit_offset", 60}, {"zeit_zone", "Europe/Berlin"}},
                .dictated_at = 1700000000.9});
  (void)ingest({.seq = 5, .words = 1, .access_token = "t", .nachtrag = true, .dictated_at = -3.0});
  const auto a = server.anfragen();
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0].roh, R"({"seq": 3, "words": 7, "day": "2026-03-11", "activity_at": 1.5, "zeit_offset": null})");
  EXPECT_EQ(a[1].roh, R"({"seq": 4, "words": 7, "day": ")" + heutiger_tag() +
                          R"(", "report_id": "r1", "nachtrag": true, "dictated_at": 1700000000})");
  EXPECT_FALSE(a[2].body.contains("dictated_at"));
}

TEST_F(Rangliste, TheActivitySyncIsDoneOnlyOnAPlainYes) {
  const Json punkte = Json::array({{{"activity_at", 1.0}, {"day", "2026-03-11"}, {"words", 1}}});
  EXPECT_FALSE(sync_activity(punkte, ""));
  EXPECT_EQ(gesendet(), 0u);
  server.skript("/leaderboard/activity", {FakeKontoServer::json(200, {{"ok", true}}), FakeKontoServer::json(200, {{"ok", 1}}),
                                          FakeKontoServer::json(200, {{"ok", "true"}}), FakeKontoServer::json(403, LEGAL)});
  EXPECT_TRUE(sync_activity(punkte, "tok", 6.0, "", 0));
  EXPECT_FALSE(sync_activity(punkte, "tok"));
  EXPECT_FALSE(sync_activity(punkte, "tok"));
  EXPECT_FALSE(sync_activity(punkte, "tok"));
  EXPECT_TRUE(account::rechtsstand_sperre::gesperrt());
  EXPECT_FALSE(sync_activity(punkte, "tok"));
  EXPECT_EQ(gesendet(), 4u);
  EXPECT_EQ(server.anfragen()[0].roh,
            R"({"points": [{"activity_at": 1.0, "day": "2026-03-11", "words": 1}], "zeit_offset": 0})");
}

TEST_F(Rangliste, ADrippingOrAbsentServerHoldsNoWorkerForEver) {
  server.skript("/leaderboard", {FakeKontoServer::langsam(FakeKontoServer::json(200, {}))});
  EXPECT_TRUE(std::holds_alternative<std::monostate>(fetch("week", "tok", 0.3)));
  setze_server("http://127.0.0.1:1");
  EXPECT_TRUE(std::holds_alternative<std::monostate>(battle_fetch("tok", 1.0)));
  EXPECT_EQ(ingest({.seq = 1, .words = 1, .access_token = "tok", .timeout = 1.0})["fehler"], "ConnectionError");
  // A period outside the four never goes raw into the address.
  setze_server(server.basis());
  (void)fetch("week&x=1", "tok");
  EXPECT_EQ(server.anfragen().back().anfrage.rfind("period=week%26x%3D1&day=", 0), 0u);
}

}  // namespace
}  // namespace quorvel::leaderboard
