#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "dienst_je_speicher.h"
#include "speicher_postgres.h"

namespace quorvel::konto::testing {
namespace {

using nlohmann::json;
using speicher::testing::Backend;

const char* const VERSION = "2026-09-30-v1";

// The consent and data paths on each storage backend.
class SyncPfade : public DienstJeSpeicher {
 protected:
  SyncPfade() : DienstJeSpeicher("sync@example.org") {}

  Ergebnis mit_beweis(const std::string& methode, const std::string& pfad, const json& body,
                      const std::string& beweis) {
    httplib::Headers h{{"Authorization", "Bearer " + access}, {"X-Sync-Proof", beweis}};
    auto res = methode == "GET" ? client_->Get(pfad, h) : client_->Post(pfad, h, body.dump(), "application/json");
    if (!res) return {};
    return Ergebnis{res->status, json::parse(res->body, nullptr, false), {}};
  }
  json wahl(bool an, const json& mehr = json::object()) {
    json b = {{"granted", an}, {"version", VERSION}, {"language", "de"}};
    for (const auto& [k, v] : mehr.items()) b[k] = v;
    return b;
  }

};

TEST_P(SyncPfade, AGrantIsACompareAndSetAndEachChoiceStartsAGeneration) {
  auto stand = get("/sync/consent", access);
  ASSERT_EQ(stand.status, 200);
  EXPECT_EQ(stand.body["granted"], false);
  EXPECT_EQ(stand.body["generation"], 0);
  EXPECT_EQ(stand.body["choice_revision"], 0);
  EXPECT_EQ(payload_von(stand.body["proof"])["purpose"], "sync-proof");

  // A grant needs the current terms and the state the device showed.
  const json erwartet = {{"expected_generation", 0}, {"expected_choice_revision", 0}};
  EXPECT_EQ(post("/sync/consent", wahl(true, erwartet), access).body["code"], "legal_acceptance_required");
  annehmen(access);
  for (const json& falsch : {wahl(true), wahl(true, {{"expected_generation", 0}}), wahl(true, {{"granted", 1}, {"expected_generation", 0}, {"expected_choice_revision", 0}}),
                             wahl(true, {{"expected_generation", 0.0}, {"expected_choice_revision", 0}}),
                             json{{"granted", true}, {"version", "alt"}, {"language", "de"}}}) {
    EXPECT_EQ(post("/sync/consent", falsch, access).status, 400) << falsch.dump();
  }
  EXPECT_EQ(post("/sync/consent", wahl(true, {{"expected_generation", 3}, {"expected_choice_revision", 0}}), access).status,
            409);

  auto an = post("/sync/consent", wahl(true, erwartet), access);
  ASSERT_EQ(an.status, 200) << an.body.dump();
  const json p = payload_von(an.body["proof"]);
  EXPECT_EQ(p["granted"], true);
  EXPECT_EQ(p["generation"], 1);
  EXPECT_EQ(p["choice_generation"], 1);
  EXPECT_EQ(p["choice_revision"], 1);
  EXPECT_EQ(p["recorded_at"], uhr_.load());
  EXPECT_EQ(an.body["generation"], p["generation"]);
  // The same snapshot a second time is stale now.
  EXPECT_EQ(post("/sync/consent", wahl(true, erwartet), access).body["code"], "sync_consent_conflict");

  // A switch-off closes the generation in force.
  auto aus = post("/sync/consent", wahl(false, {{"expected_generation", 1}}), access);
  ASSERT_EQ(aus.status, 200);
  EXPECT_EQ(payload_von(aus.body["proof"])["granted"], false);
  EXPECT_EQ(payload_von(aus.body["proof"])["generation"], 1);
  EXPECT_EQ(payload_von(aus.body["proof"])["choice_revision"], 2);
  // Off again, resumed: nothing new is recorded.
  auto nochmal = post("/sync/consent", wahl(false, {{"resume", true}, {"expected_generation", 1}}), access);
  EXPECT_EQ(nochmal.status, 200);
  EXPECT_EQ(nochmal.body["choice_revision"], 2);
  EXPECT_EQ(post("/sync/consent", wahl(false, {{"expected_generation", 0}}), access).status, 409);
  // On again: a new generation.
  auto wieder = post("/sync/consent", wahl(true, {{"expected_generation", 1}, {"expected_choice_revision", 2}}), access);
  EXPECT_EQ(payload_von(wieder.body["proof"])["generation"], 2);
}

TEST_P(SyncPfade, DataSetsOpenOnlyWithAProofOfTheCurrentGenerationAndRefuseAStaleBase) {
  annehmen(access);
  const std::string an =
      post("/sync/consent", wahl(true, {{"expected_generation", 0}, {"expected_choice_revision", 0}}), access).body["proof"];
  EXPECT_EQ(mit_beweis("GET", "/sync?name=dict", {}, "").body["code"], "sync_consent_required");
  EXPECT_EQ(mit_beweis("GET", "/sync?name=dict", {}, an + "x").body["code"], "sync_consent_required");
  EXPECT_EQ(mit_beweis("GET", "/sync?name=passwoerter", {}, an).status, 400);

  auto leer = mit_beweis("GET", "/sync?name=dict", {}, an);
  ASSERT_EQ(leer.status, 200);
  EXPECT_TRUE(leer.body["blob"].is_null());
  EXPECT_EQ(leer.body["updated_at"], 0);

  auto erst = mit_beweis("POST", "/sync", {{"name", "dict"}, {"blob", "{\"w\":[\"ä\"]}"}, {"updated_at", 50}, {"base_at", 0}}, an);
  ASSERT_EQ(erst.status, 200);
  EXPECT_EQ(erst.body["stale"], false);
  EXPECT_EQ(erst.body["updated_at"], 50);
  // Another device merged onto the empty server too: stale, nothing replaced.
  auto spaet = mit_beweis("POST", "/sync", {{"name", "dict"}, {"blob", "{}"}, {"updated_at", 60}, {"base_at", 0}}, an);
  EXPECT_EQ(spaet.body["stale"], true);
  EXPECT_EQ(spaet.body["updated_at"], 50);
  // On the current base, even with a clock behind, the time stamp moves on.
  auto weiter = mit_beweis("POST", "/sync", {{"name", "dict"}, {"blob", "{\"w\":[]}"}, {"updated_at", 10}, {"base_at", 50}}, an);
  EXPECT_EQ(weiter.body["stale"], false);
  EXPECT_EQ(weiter.body["updated_at"], 51);
  // A write that names no base would replace the copy another device
  // stored; it is refused and the copy stays.
  auto ohne = mit_beweis("POST", "/sync", {{"name", "dict"}, {"blob", "fremd"}, {"updated_at", 90}}, an);
  EXPECT_EQ(ohne.status, 400);
  EXPECT_EQ(ohne.body["code"], "sync_data_invalid");
  auto gelesen = mit_beweis("GET", "/sync?name=dict", {}, an);
  EXPECT_EQ(gelesen.body["blob"], "{\"w\":[]}");
  EXPECT_EQ(gelesen.body["updated_at"], 51);
  for (const json& falsch : {json{{"name", "dict"}, {"blob", 5}, {"updated_at", 1}, {"base_at", 51}},
                             json{{"name", "dict"}, {"blob", "{}"}, {"updated_at", "1"}, {"base_at", 51}},
                             json{{"name", "x"}, {"blob", "{}"}, {"updated_at", 1}, {"base_at", 51}}}) {
    EXPECT_EQ(mit_beweis("POST", "/sync", falsch, an).status, 400) << falsch.dump();
  }

  // After a switch-off the old proof opens nothing, nor after the next
  // switch-on.
  post("/sync/consent", wahl(false), access);
  EXPECT_EQ(mit_beweis("GET", "/sync?name=dict", {}, an).status, 403);
  const std::string wieder =
      post("/sync/consent", wahl(true, {{"expected_generation", 1}, {"expected_choice_revision", 2}}), access).body["proof"];
  EXPECT_EQ(mit_beweis("GET", "/sync?name=dict", {}, an).status, 403);
  EXPECT_EQ(mit_beweis("GET", "/sync?name=dict", {}, wieder).status, 200);
}

// A switch-on starts with empty data sets; the signed state offers the
// older ones, and they come back only when the user asks for them.
TEST_P(SyncPfade, ASwitchOnStartsEmptyAndTakesOlderDataOverOnlyWhenAsked) {
  annehmen(access);
  const auto angebot = [&](const json& antwort) { return payload_von(antwort["proof"])["legacy_archive_available"]; };
  auto eins = post("/sync/consent", wahl(true, {{"expected_generation", 0}, {"expected_choice_revision", 0}}), access);
  EXPECT_EQ(angebot(eins.body), false);
  const std::string p1 = eins.body["proof"];
  ASSERT_EQ(mit_beweis("POST", "/sync", {{"name", "dict"}, {"blob", "alt"}, {"updated_at", 50}, {"base_at", 0}}, p1)
                .body["stale"],
            false);
  EXPECT_EQ(angebot(get("/sync/consent", access).body), false) << "the data are the current generation's own";

  auto aus = post("/sync/consent", wahl(false, {{"expected_generation", 1}}), access);
  EXPECT_EQ(angebot(aus.body), true);
  for (const json& falsch : {wahl(false, {{"import_legacy", true}}),
                             wahl(true, {{"expected_generation", 1}, {"expected_choice_revision", 2}, {"import_legacy", 1}}),
                             wahl(true, {{"expected_generation", 1}, {"expected_choice_revision", 2}, {"import_legacy", false}})}) {
    EXPECT_EQ(post("/sync/consent", falsch, access).status, 400) << falsch.dump();
  }

  // On again without the take-over: nothing of before is read or replaced.
  auto zwei = post("/sync/consent", wahl(true, {{"expected_generation", 1}, {"expected_choice_revision", 2}}), access);
  ASSERT_EQ(zwei.status, 200);
  EXPECT_EQ(angebot(zwei.body), true);
  const std::string p2 = zwei.body["proof"];
  auto leer = mit_beweis("GET", "/sync?name=dict", {}, p2);
  EXPECT_TRUE(leer.body["blob"].is_null());
  EXPECT_EQ(leer.body["updated_at"], 0);
  EXPECT_EQ(mit_beweis("POST", "/sync", {{"name", "dict"}, {"blob", "x"}, {"updated_at", 60}, {"base_at", 50}}, p2)
                .body["stale"],
            true)
      << "a base from the earlier generation";

  // The take-over: a new generation holding the older copy as it was.
  auto drei = post("/sync/consent",
                   wahl(true, {{"expected_generation", 2}, {"expected_choice_revision", 3}, {"import_legacy", true}}), access);
  ASSERT_EQ(drei.status, 200) << drei.body.dump();
  EXPECT_EQ(payload_von(drei.body["proof"])["generation"], 3);
  EXPECT_EQ(angebot(drei.body), false);
  const std::string p3 = drei.body["proof"];
  auto geholt = mit_beweis("GET", "/sync?name=dict", {}, p3);
  EXPECT_EQ(geholt.body["blob"], "alt");
  EXPECT_EQ(geholt.body["updated_at"], 50);
  EXPECT_EQ(mit_beweis("POST", "/sync", {{"name", "dict"}, {"blob", "neu"}, {"updated_at", 70}, {"base_at", 50}}, p3)
                .body["stale"],
            false);

  // Nothing older to offer while the generation in force has data.
  auto nochmal = post("/sync/consent",
                      wahl(true, {{"expected_generation", 3}, {"expected_choice_revision", 4}, {"import_legacy", true}}), access);
  EXPECT_EQ(nochmal.status, 409);
  EXPECT_EQ(nochmal.body["code"], "legacy_archive_unavailable");
  EXPECT_EQ(mit_beweis("GET", "/sync?name=dict", {}, p3).body["blob"], "neu");
}

// The account's export carries the consent on record and every data set the
// service keeps, earlier generations' included, and only the account's own.
TEST_P(SyncPfade, TheExportCarriesTheConsentAndTheDataSetsOfEveryGeneration) {
  const auto sync_teil = [&](const std::string& zugang) {
    auto x = post("/konto/export", {{"passwort", "richtig-geheim"}}, zugang);
    EXPECT_EQ(x.status, 200) << x.body.dump();
    return x.body["daten"]["sync"];
  };
  EXPECT_EQ(sync_teil(access),
            (json{{"consent",
                   {{"granted", false}, {"recorded_at", 0}, {"generation", 0}, {"choice_generation", 0},
                    {"choice_revision", 0}}},
                  {"data_sets", json::array()}}));

  annehmen(access);
  const std::string p1 =
      post("/sync/consent", wahl(true, {{"expected_generation", 0}, {"expected_choice_revision", 0}}), access).body["proof"];
  for (const char* name : {"history", "dict"})
    ASSERT_EQ(mit_beweis("POST", "/sync", {{"name", name}, {"blob", std::string("{\"w\":[\"\u00e4\"],\"n\":\"") + name + "\"}"},
                                             {"updated_at", 50}, {"base_at", 0}}, p1)
                  .status,
              200);
  post("/sync/consent", wahl(false, {{"expected_generation", 1}}), access);
  uhr_ += 7;
  const std::string p3 =
      post("/sync/consent", wahl(true, {{"expected_generation", 1}, {"expected_choice_revision", 2}}), access).body["proof"];
  ASSERT_EQ(mit_beweis("POST", "/sync", {{"name", "stats"}, {"blob", "neu"}, {"updated_at", 60}, {"base_at", 0}}, p3).status,
            200);
  // Another account's data stay out of this one's export.
  const std::string fremd = anmelden("fremd@example.org")["access"];
  annehmen(fremd);
  const std::string pf =
      post("/sync/consent", wahl(true, {{"expected_generation", 0}, {"expected_choice_revision", 0}}), fremd).body["proof"];
  httplib::Headers h{{"Authorization", "Bearer " + fremd}, {"X-Sync-Proof", pf}};
  ASSERT_TRUE(client_->Post("/sync", h, json{{"name", "dict"}, {"blob", "fremd"}, {"updated_at", 5}, {"base_at", 0}}.dump(),
                            "application/json"));

  const json teil = sync_teil(access);
  EXPECT_EQ(teil["consent"], (json{{"granted", true},
                                   {"recorded_at", uhr_.load()},
                                   {"generation", 2},
                                   {"choice_generation", 2},
                                   {"choice_revision", 3}}));
  const json saetze = {
      {{"generation", 1}, {"name", "dict"}, {"updated_at", 50}, {"blob", "{\"w\":[\"\u00e4\"],\"n\":\"dict\"}"}},
      {{"generation", 1}, {"name", "history"}, {"updated_at", 50}, {"blob", "{\"w\":[\"\u00e4\"],\"n\":\"history\"}"}},
      {{"generation", 2}, {"name", "stats"}, {"updated_at", 60}, {"blob", "neu"}}};
  EXPECT_EQ(teil["data_sets"], saetze);
  EXPECT_EQ(sync_teil(fremd)["data_sets"].size(), 1U);
}

// A switch-off while a data write that passed its check before it is still
// being stored: the choice is answered 202 and the state says the clean-up
// is open, both signed, until that write is done. Only PostgreSQL can hold
// one write (a lock on the data table) and let the consent write through.
TEST_P(SyncPfade, ASwitchOffWithAWriteStillBeingStoredIsAcceptedWithItsCleanUpOpen) {
  annehmen(access);
  const std::string an =
      post("/sync/consent", wahl(true, {{"expected_generation", 0}, {"expected_choice_revision", 0}}), access).body["proof"];
  if (!GetParam().postgres) {
    auto aus = post("/sync/consent", wahl(false, {{"expected_generation", 1}}), access);
    EXPECT_EQ(aus.status, 200);
    EXPECT_EQ(aus.body["cleanup_pending"], false);
    EXPECT_EQ(payload_von(aus.body["proof"])["cleanup_pending"], false);
    return;
  }
  PGconn* sperre = PQconnectdb(ort.c_str());
  ASSERT_EQ(PQstatus(sperre), CONNECTION_OK);
  const auto sql = [&](const char* text) {
    PGresult* r = PQexec(sperre, text);
    const auto st = PQresultStatus(r);
    std::string wert = st == PGRES_TUPLES_OK && PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : "";
    PQclear(r);
    EXPECT_TRUE(st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) << PQerrorMessage(sperre);
    return wert;
  };
  sql("BEGIN");
  sql("LOCK TABLE sync_daten IN EXCLUSIVE MODE");
  json geschrieben;
  std::thread schreiber([&] {
    httplib::Client c(dienst_->basis());
    httplib::Headers h{{"Authorization", "Bearer " + access}, {"X-Sync-Proof", an}};
    auto res = c.Post("/sync", h, json{{"name", "dict"}, {"blob", "{}"}, {"updated_at", 5}, {"base_at", 0}}.dump(),
                      "application/json");
    if (res) geschrieben = json::parse(res->body, nullptr, false);
  });
  PGconn* blick = PQconnectdb(ort.c_str());
  EXPECT_TRUE(speicher::testing::warten_bis([&] {
    PGresult* r = PQexec(blick, "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                                "wait_event_type = 'Lock'");
    const bool wartet = PQresultStatus(r) == PGRES_TUPLES_OK && std::string(PQgetvalue(r, 0, 0)) != "0";
    PQclear(r);
    return wartet;
  })) << "the write never reached the store";
  PQfinish(blick);

  auto aus = post("/sync/consent", wahl(false, {{"expected_generation", 1}}), access);
  EXPECT_EQ(aus.status, 202);
  EXPECT_EQ(aus.body["cleanup_pending"], true);
  const json p = payload_von(aus.body["proof"]);
  EXPECT_EQ(p["cleanup_pending"], true);
  EXPECT_EQ(p["granted"], false);
  EXPECT_EQ(p["generation"], 1);
  EXPECT_EQ(p["choice_generation"], 1);
  EXPECT_EQ(aus.body["generation"], 1);
  EXPECT_EQ(aus.body["choice_generation"], 1);
  EXPECT_EQ(get("/sync/consent", access).body["cleanup_pending"], true);
  auto weiter = post("/sync/consent", wahl(false, {{"resume", true}, {"expected_generation", 1}}), access);
  EXPECT_EQ(weiter.status, 202);

  sql("COMMIT");
  schreiber.join();
  PQfinish(sperre);
  EXPECT_EQ(geschrieben["stale"], false) << "a write let through before the switch-off is stored";
  auto fertig = post("/sync/consent", wahl(false, {{"resume", true}, {"expected_generation", 1}}), access);
  EXPECT_EQ(fertig.status, 200);
  EXPECT_EQ(fertig.body["cleanup_pending"], false);
  EXPECT_EQ(payload_von(fertig.body["proof"])["cleanup_pending"], false);
  EXPECT_EQ(fertig.body["choice_revision"], 2) << "the resumed switch-off records nothing new";
  EXPECT_EQ(get("/sync/consent", access).body["cleanup_pending"], false);
}

INSTANTIATE_TEST_SUITE_P(Backends, SyncPfade, ::testing::Values(Backend{"Sqlite"}, Backend{"Postgres", true}),
                         speicher::testing::backend_name);

}  // namespace
}  // namespace quorvel::konto::testing
