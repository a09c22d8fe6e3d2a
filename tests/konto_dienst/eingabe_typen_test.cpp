#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "dienst_fixture.h"
#include "konto/eingabe.h"

namespace quorvel::konto::testing {
namespace {

using nlohmann::json;

// Values of every JSON type but the one `richtig` has; null counts as an
// absent member and is left out.
std::vector<json> andere_typen(const json& richtig) {
  std::vector<json> alle = {json("wahr"), json("false"), json(""), json(5), json(0), json(1.5),
                            json(true), json(false),   json::array({1}), json{{"a", 1}}};
  std::vector<json> andere;
  for (const auto& w : alle) {
    const bool gleich = w.type() == richtig.type() ||
                        (w.is_number_integer() && richtig.is_number_integer());
    if (!gleich) andere.push_back(w);
  }
  return andere;
}

// One signed-in account that accepted the terms and has both consents on,
// so each path gets as far as reading its members.
class EingabeTypen : public DienstTest {
 protected:
  void SetUp() override {
    DienstTest::SetUp();
    const auto t = anmelden("typen@example.org");
    access = t["access"];
    sub = payload_von(access)["sub"];
    annehmen(access);
    sync_beweis = post("/sync/consent",
                       {{"granted", true}, {"version", "2026-09-30-v1"}, {"language", "de"},
                        {"expected_generation", 0}, {"expected_choice_revision", 0}},
                       access)
                      .body.value("proof", "");
    diagnose_beweis =
        post("/diagnostic/consent", {{"enabled", true}, {"version", "2026-10-03-v1"}}, access).body.value("proof", "");
    ASSERT_FALSE(sync_beweis.empty());
    ASSERT_FALSE(diagnose_beweis.empty());
  }

  Ergebnis senden(const std::string& pfad, const json& body) {
    httplib::Headers h{{"Authorization", "Bearer " + access},
                       {"X-Sync-Proof", sync_beweis},
                       {"X-Diagnostic-Proof", diagnose_beweis}};
    auto res = client_->Post(pfad, h, body.dump(), "application/json");
    if (!res) return {};
    return Ergebnis{res->status, json::parse(res->body, nullptr, false), {}};
  }

  std::string access, sub, sync_beweis, diagnose_beweis;
};

// Every path with a body as its clients send it; each member in turn gets
// a value of every other JSON type. None may end in an internal error or
// be taken: each is refused as bad input.
TEST_F(EingabeTypen, EveryMemberOfAnotherTypeIsRefusedAsBadInput) {
  const json geraet = {{"fingerprint", "fp-x"}, {"device_name", "PC"}, {"app_version", "1.0"},
                       {"kanal", "stabil"},     {"replace", ""}};
  const auto mit_geraet = [&](json body) {
    body.update(geraet);
    return body;
  };
  struct Fall {
    std::string pfad;
    json body;
    std::vector<std::string> glieder;  // empty: every member
  };
  const std::vector<Fall> faelle = {
      {"/signup", {{"email", "neu@example.org"}, {"password", "richtig-geheim"}}, {}},
      {"/login", mit_geraet({{"email", "typen@example.org"}, {"password", "richtig-geheim"}}), {}},
      {"/login/2fa", mit_geraet({{"pending", "x"}, {"code", "123456"}}), {"pending", "code"}},
      {"/reset/start", {{"email", "typen@example.org"}}, {}},
      {"/reset/finish", {{"email", "typen@example.org"}, {"token", "abc"}, {"password", "neu-und-lang"}}, {}},
      {"/logout", {{"refresh", "r"}, {"next_refresh", "n"}}, {}},
      {"/refresh", {{"refresh", "r"}, {"next_refresh", "n"}, {"app_version", "1.0"}, {"fingerprint", "fp"}}, {}},
      {"/gast/start", mit_geraet({{"geraet", std::string(64, 'b')}}), {}},
      {"/gast/uebernehmen", {{"gast_refresh", "g"}}, {}},
      {"/settings", {{"settings", json::object()}, {"updated_at", 5}}, {}},
      {"/2fa/verify", {{"code", "123456"}}, {}},
      {"/2fa/disable", {{"code", "123456"}}, {}},
      {"/account/delete", {{"passwort", "richtig-geheim"}, {"code", ""}}, {}},
      {"/konto/loeschen/widerrufen",
       {{"token", ""}, {"email", "typen@example.org"}, {"mail_erneut", false}, {"passwort", "x"}, {"code", ""}},
       {}},
      {"/konto/export", {{"passwort", "richtig-geheim"}, {"code", ""}}, {}},
      {"/konto/abmelden", {{"ausser_hier", true}}, {}},
      {"/legal/accept",
       {{"terms_version", "2026-10-17-v4"}, {"privacy_version", "2026-10-17-v6"}, {"language", "de"},
        {"accept_terms", true}, {"acknowledge_privacy", true}},
       {}},
      {"/sync/consent",
       {{"granted", true}, {"version", "2026-09-30-v1"}, {"language", "de"}, {"expected_generation", 1},
        {"expected_choice_revision", 1}, {"import_legacy", true}},
       {}},
      {"/sync", {{"name", "dict"}, {"blob", "{}"}, {"updated_at", 5}, {"base_at", 0}}, {}},
      {"/oauth/google/complete", mit_geraet({{"continuation", "x"}}), {"continuation"}},
      {"/leaderboard/ingest",
       {{"words", 5}, {"seq", 1}, {"day", "2026-03-10"}, {"report_id", "ab12"}, {"nachtrag", false},
        {"activity_days", json::array()}},
       {}},
      {"/leaderboard/activity", {{"points", json::array()}}, {}},
      {"/profile", {{"handle", "Anna"}, {"country", "DE"}, {"lb_opt_in", false}, {"battle_opt_in", false}}, {}},
      {"/battle/anfrage", {{"an", "Bert"}, {"d", "woche"}}, {}},
      {"/battle/antwort", {{"id", "x"}, {"ja", true}}, {}},
      {"/battle/zurueck", {{"id", "x"}}, {}},
      {"/update/bericht",
       {{"ergebnis", "geladen"}, {"von", "1.2.3"}, {"nach", "1.2.4"}, {"code", "x"}, {"richtlinie", "y"}},
       {}},
      {"/zahlen/korrektur-gelesen", {{"id", 1}}, {}},
      {"/diagnostic/consent", {{"enabled", true}, {"version", "2026-10-03-v1"}}, {}},
      {"/telemetrie", {{"art", "fehler"}, {"fehlertext", "audio.stumm"}, {"app_version", "1.0"},
                       {"kennzahlen", json::object()}}, {}},
      {"/feedback", {{"u", "u"}, {"m", "m1"}, {"teile", json::array({"eA=="})}}, {"m", "teile"}},
  };
  for (const auto& f : faelle) {
    std::vector<std::string> glieder = f.glieder;
    if (glieder.empty())
      for (const auto& [name, wert] : f.body.items()) glieder.push_back(name);
    for (const auto& name : glieder) {
      // Each member in a new rate-limit window, with a token of its time.
      uhr_ += 3601;
      access = post("/login", {{"email", "typen@example.org"}, {"password", "richtig-geheim"}, {"fingerprint", "fp-1"}})
                   .body.value("access", "");
      for (const auto& falsch : andere_typen(f.body[name])) {
        json body = f.body;
        body[name] = falsch;
        const auto r = senden(f.pfad, body);
        EXPECT_EQ(r.status, 400) << f.pfad << " " << body.dump() << " -> " << r.body.dump();
        EXPECT_NE(r.body.value("code", ""), "internal") << f.pfad << " " << body.dump();
      }
    }
  }
  // Nothing of it was taken: still signed in, on no ranking, the password as before.
  EXPECT_EQ(get("/me", access).status, 200);
  EXPECT_EQ(post("/login", mit_geraet({{"email", "typen@example.org"}, {"password", "richtig-geheim"}})).status, 200);
}

// A text that reads like "no" was taken as yes: the account went onto the
// public ranking.
TEST_F(EingabeTypen, OnlyABooleanSaysYes) {
  for (const json& nein : {json("false"), json("0"), json("nein"), json(1)}) {
    const auto r = senden("/profile", {{"handle", "Anna"}, {"lb_opt_in", nein}});
    EXPECT_EQ(r.status, 400) << nein.dump();
  }
  const auto r = senden("/profile", {{"handle", "Anna"}, {"lb_opt_in", false}});
  ASSERT_EQ(r.status, 200) << r.body.dump();
  EXPECT_EQ(r.body["lb_opt_in"], false);

  const json body = {{"a", true}, {"b", false}, {"c", nullptr}, {"d", "true"}, {"e", 1}, {"f", json::array()}};
  EXPECT_EQ(eingabe::wahr(body, "a"), std::optional<bool>(true));
  EXPECT_EQ(eingabe::wahr(body, "b"), std::optional<bool>(false));
  EXPECT_EQ(eingabe::wahr(body, "c"), std::optional<bool>(false));
  EXPECT_EQ(eingabe::wahr(body, "fehlt"), std::optional<bool>(false));
  for (const char* falsch : {"d", "e", "f"}) EXPECT_FALSE(eingabe::wahr(body, falsch).has_value()) << falsch;
}

}  // namespace
}  // namespace quorvel::konto::testing
