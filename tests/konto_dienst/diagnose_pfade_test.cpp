#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "dienst_je_speicher.h"
#include "konto/krypto.h"
#include "konto/speicher/speicher.h"
#include "speicher_postgres.h"

namespace quorvel::konto::testing {
namespace {

using nlohmann::json;
using speicher::testing::Backend;

const char* const VERSION = "2026-10-03-v1";

// The diagnostic consent and the error reports on each storage backend.
class DiagnosePfade : public DienstJeSpeicher {
 protected:
  DiagnosePfade() : DienstJeSpeicher("diag@example.org") {}
  Ergebnis mit_beweis(const json& body, const std::string& beweis, const std::string& token) {
    httplib::Headers h{{"Authorization", "Bearer " + token}, {"X-Diagnostic-Proof", beweis}};
    auto res = client_->Post("/telemetrie", h, body.dump(), "application/json");
    if (!res) return {};
    return Ergebnis{res->status, json::parse(res->body, nullptr, false), {}};
  }
  static json bericht(const std::string& kennung = "diktat:D-303") {
    return {{"art", "fehler"}, {"app_version", "1.0.68"}, {"fehlertext", kennung},
            {"kennzahlen", {{"anzahl", 2}, {"alter_s", 30}, {"ms", 1.5}}}};
  }
  std::vector<std::string> gespeichert(const std::string& token) {
    auto db = speicher::oeffnen(ort, ordner_);
    return db->berichte(payload_von(token)["sid"].get<std::string>(), "fehler");
  }

};

TEST_P(DiagnosePfade, ASwitchOnIsSignedAndASwitchOffStartsANewEpoch) {
  auto stand = get("/diagnostic/consent", access);
  ASSERT_EQ(stand.status, 200);
  EXPECT_EQ(stand.body["enabled"], false);
  EXPECT_EQ(stand.body["epoch"], 0);

  const json an{{"enabled", true}, {"version", VERSION}};
  EXPECT_EQ(post("/diagnostic/consent", an, access).body["code"], "legal_acceptance_required");
  annehmen(access);
  for (const json& falsch : {json{{"enabled", 1}, {"version", VERSION}}, json{{"enabled", true}, {"version", "alt"}},
                             json{{"enabled", true}}}) {
    EXPECT_EQ(post("/diagnostic/consent", falsch, access).status, 400) << falsch.dump();
  }
  auto r = post("/diagnostic/consent", an, access);
  ASSERT_EQ(r.status, 200) << r.body.dump();
  json p = payload_von(r.body["proof"]);
  EXPECT_EQ(p, (json{{"purpose", "diagnostic-proof"}, {"sub", payload_von(access)["sub"]}, {"active", true},
                     {"version", VERSION}, {"epoch", 0}, {"granted_at", uhr_.load()}}));
  EXPECT_EQ(r.body["granted_at"], p["granted_at"]);
  uhr_ += 50;
  EXPECT_EQ(post("/diagnostic/consent", an, access).body["granted_at"], p["granted_at"]) << "a repeat keeps its time";

  auto aus = post("/diagnostic/consent", {{"enabled", false}, {"version", VERSION}}, access);
  ASSERT_EQ(aus.status, 200);
  EXPECT_EQ(aus.body["enabled"], false);
  EXPECT_EQ(aus.body["epoch"], 1);
  EXPECT_EQ(payload_von(aus.body["proof"])["active"], false);
  EXPECT_EQ(get("/diagnostic/consent", access).body["epoch"], 1);
}

TEST_P(DiagnosePfade, AReportNeedsTheProofOfTheConsentInForceAndAValidForm) {
  annehmen(access);
  EXPECT_EQ(mit_beweis(bericht(), "", access).status, 403) << "no consent";
  const std::string alt = post("/diagnostic/consent", {{"enabled", true}, {"version", VERSION}}, access).body["proof"];
  auto r = mit_beweis(bericht(), alt, access);
  ASSERT_EQ(r.status, 200) << r.body.dump();
  EXPECT_EQ(gespeichert(access).size(), 1u);
  EXPECT_EQ(json::parse(gespeichert(access)[0])["fehlertext"], "diktat:D-303");

  struct Fall {
    const char* was;
    json aenderung;
  };
  const Fall faelle[] = {
      {"another kind", {{"art", "tempo"}}},
      {"a sentence", {{"fehlertext", "Datei C:/x fehlt"}}},
      {"seven pieces", {{"fehlertext", "a.b.c.d.e.f.g"}}},
      {"digits only", {{"fehlertext", "1234"}}},
      {"a text number", {{"kennzahlen", {{"ms", "5"}}}}},
      {"a bad number name", {{"kennzahlen", {{"m-s", 5}}}}},
      {"numbers no object", {{"kennzahlen", json::array()}}},
      {"no version", {{"app_version", nullptr}}},
  };
  for (const auto& f : faelle) {
    json body = bericht();
    body.update(f.aenderung);
    EXPECT_EQ(mit_beweis(body, alt, access).status, 400) << f.was;
  }
  json gross = bericht();
  gross["app_version"] = std::string(4100, '1');
  EXPECT_EQ(mit_beweis(gross, alt, access).status, 413);
  EXPECT_EQ(mit_beweis(gross, alt, access).body["code"], "too_much_data");

  // Another account's token with this proof, and the proof after a
  // switch-off and a new switch-on: refused, nothing stored.
  const std::string fremd = anmelden("fremd@example.org", "richtig-geheim", "fp-2")["access"];
  annehmen(fremd);
  post("/diagnostic/consent", {{"enabled", true}, {"version", VERSION}}, fremd);
  EXPECT_EQ(mit_beweis(bericht(), alt, fremd).status, 403);
  post("/diagnostic/consent", {{"enabled", false}, {"version", VERSION}}, access);
  EXPECT_EQ(mit_beweis(bericht(), alt, access).status, 403);
  post("/diagnostic/consent", {{"enabled", true}, {"version", VERSION}}, access);
  EXPECT_EQ(mit_beweis(bericht(), alt, access).body["error"], "diagnostic_consent_required");
  EXPECT_TRUE(gespeichert(access).empty()) << "the switch-off took the report back, the refused added none";
  EXPECT_TRUE(gespeichert(fremd).empty());
}

// A refresh with a speed report and a crash report, sent with `beweis`; the
// answer.
Ergebnis erneuern_mit(httplib::Client& c, const std::string& refresh, const json& zusatz, const std::string& beweis) {
  json body{{"refresh", refresh}, {"next_refresh", krypto::zufall_token()}, {"app_version", "1.0.68"}};
  body.update(zusatz);
  httplib::Headers h;
  if (!beweis.empty()) h.emplace("X-Diagnostic-Proof", beweis);
  auto res = c.Post("/refresh", h, body.dump(), "application/json");
  if (!res) return {};
  return Ergebnis{res->status, json::parse(res->body, nullptr, false), {}};
}

TEST_P(DiagnosePfade, ARefreshCarriesItsReportsOnlyUnderTheConsentInForceAndASwitchOffTakesThemBack) {
  auto t = anmelden("rf@example.org", "richtig-geheim", "fp-3");
  const std::string token = t["access"];
  std::string refresh = t["refresh"];
  const std::string sid = payload_von(token)["sid"];
  const auto liste = [&](const char* art) { return speicher::oeffnen(ort, ordner_)->berichte(sid, art); };
  const json tempo{{"bericht_id", "0123456789abcdef0123456789abcdef"}, {"n_gesamt", 3}, {"rtf", 0.25}};
  const json absturz{{"modul", "ggml"}, {"code", "0xc0000005"}, {"diktat", true}};
  const json beide{{"tempo", tempo}, {"absturz", absturz}};
  const auto runde = [&](const json& zusatz, const std::string& beweis) {
    auto r = erneuern_mit(*client_, refresh, zusatz, beweis);
    EXPECT_EQ(r.status, 200) << "a report never costs the refresh: " << r.body.dump();
    refresh = r.body.value("refresh", refresh);
    return r;
  };

  // Without consent, or with a proof that is not the one in force: dropped.
  auto r = runde(beide, "");
  EXPECT_FALSE(r.body.contains("tempo_angenommen"));
  annehmen(token);
  const std::string beweis = post("/diagnostic/consent", {{"enabled", true}, {"version", VERSION}}, token).body["proof"];
  runde(beide, beweis.substr(0, beweis.size() - 4) + "AAAA");
  EXPECT_TRUE(liste("tempo").empty());
  EXPECT_TRUE(liste("absturz").empty());

  r = runde(beide, beweis);
  EXPECT_EQ(r.body["tempo_angenommen"], true);
  EXPECT_EQ(r.body["tempo_bericht_id"], tempo["bericht_id"]);
  ASSERT_EQ(liste("tempo").size(), 1u);
  EXPECT_EQ(json::parse(liste("tempo")[0]), tempo);
  EXPECT_EQ(json::parse(liste("absturz")[0]), absturz);
  r = runde({{"tempo", tempo}}, beweis);
  EXPECT_EQ(r.body["tempo_angenommen"], true) << "the same report again is confirmed";
  EXPECT_EQ(liste("tempo").size(), 1u) << "and kept once";

  struct Fall {
    const char* was;
    json zusatz;
  };
  json ohne_id = tempo;
  ohne_id.erase("bericht_id");
  const auto mit_id = [&](const json& id) {
    json t2 = tempo;
    t2["bericht_id"] = id;
    return t2;
  };
  json gross = absturz;
  gross["modul"] = std::string(4100, 'a');
  const Fall faelle[] = {
      {"a speed report without its id", {{"tempo", ohne_id}}},
      {"an id that is no hex text", {{"tempo", mit_id("x/y")}}},
      {"an id that is a number", {{"tempo", mit_id(7)}}},
      {"a report that is no object", {{"tempo", "n_gesamt=3"}, {"absturz", json::array()}}},
      {"a crash report over the cap", {{"absturz", gross}}},
  };
  for (const auto& f : faelle) {
    r = runde(f.zusatz, beweis);
    EXPECT_FALSE(r.body.contains("tempo_angenommen")) << f.was;
  }
  EXPECT_EQ(liste("tempo").size(), 1u);
  EXPECT_EQ(liste("absturz").size(), 1u);

  // The switch-off removes the account's automatic reports and nothing the
  // user sent by hand.
  ASSERT_EQ(mit_beweis(bericht(), beweis, token).status, 200);
  speicher::oeffnen(ort, ordner_)->bericht_ablegen(sid, "feedback", R"({"m":"m1"})", uhr_.load());
  ASSERT_EQ(post("/diagnostic/consent", {{"enabled", false}, {"version", VERSION}}, token).status, 200);
  for (const char* art : {"tempo", "absturz", "fehler"}) EXPECT_TRUE(liste(art).empty()) << art;
  EXPECT_EQ(liste("feedback").size(), 1u);
  r = runde(beide, beweis);
  EXPECT_FALSE(r.body.contains("tempo_angenommen")) << "the old epoch's proof";
  EXPECT_TRUE(liste("tempo").empty());
}

INSTANTIATE_TEST_SUITE_P(Backends, DiagnosePfade, ::testing::Values(Backend{"Sqlite"}, Backend{"Postgres", true}),
                         speicher::testing::backend_name);

}  // namespace
}  // namespace quorvel::konto::testing
