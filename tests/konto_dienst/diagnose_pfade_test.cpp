#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "dienst_fixture.h"
#include "konto/speicher/speicher.h"
#include "speicher_postgres.h"

namespace quorvel::konto::testing {
namespace {

using nlohmann::json;
using speicher::testing::Backend;

const char* const VERSION = "2026-10-03-v1";

// The diagnostic consent and the error reports on each storage backend.
class DiagnosePfade : public DienstTest, public ::testing::WithParamInterface<Backend> {
 protected:
  void SetUp() override {
    if (GetParam().postgres) {
      auto& pg = speicher::testing::postgres();
      QUORVEL_SKIP_WITHOUT_POSTGRES(pg.server, pg.warum_nicht);
    }
    DienstTest::SetUp();
    access = anmelden("diag@example.org")["access"];
  }
  void einstellen(Einstellungen& e) override {
    if (GetParam().postgres) e.speicher_ort = ort = speicher::testing::frische_datenbank();
  }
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

  std::string access;
  std::string ort;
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
  EXPECT_EQ(gespeichert(access).size(), 1u);
  EXPECT_TRUE(gespeichert(fremd).empty());
}

INSTANTIATE_TEST_SUITE_P(Backends, DiagnosePfade, ::testing::Values(Backend{"Sqlite"}, Backend{"Postgres", true}),
                         speicher::testing::backend_name);

}  // namespace
}  // namespace quorvel::konto::testing
