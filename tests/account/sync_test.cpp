#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <stdexcept>

#include "account/sync/sync.h"
#include "account/sync_consent.h"
#include "sync_fixture.h"

namespace quorvel::account::sync {
namespace {

using nlohmann::json;
using Server = quorvel::testing::FakeKontoServer;

// The device's copy is a set of words; the merge unites it with the
// server's and refuses a server copy that is no object.
Json vereinigen(const Json& lokal, const Json& server) {
  Json woerter = lokal.value("w", Json::array());
  if (!server.is_null()) {
    if (!server.is_object()) throw std::invalid_argument("no object");
    for (const auto& w : server.value("w", Json::array())) {
      if (std::find(woerter.begin(), woerter.end(), w) == woerter.end()) woerter.push_back(w);
    }
  }
  return Json{{"w", woerter}};
}

class SyncTest : public quorvel::testing::ConsentFixture {
 protected:
  void SetUp() override {
    ConsentFixture::SetUp();
    speichern(proof());
    autoritaet = sync_consent::capture_authority();
    ASSERT_TRUE(autoritaet);
    setze_uhr([] { return 1800000000LL; });
  }
  void TearDown() override {
    setze_uhr({});
    ConsentFixture::TearDown();
  }
  Austausch tauschen(const Json& lokal, const MergeFn& merge = vereinigen) {
    return pull_merge_push("dict", lokal, merge, subject, autoritaet);
  }
  std::vector<Server::Anfrage> sync() const {
    auto alle = server_.anfragen();
    std::erase_if(alle, [](const auto& a) { return a.pfad != "/sync"; });
    return alle;
  }
  std::size_t uploads() const {
    std::size_t n = 0;
    for (const auto& a : sync()) n += a.methode == "POST";
    return n;
  }
  static Server::Skript abruf(const json& blob, const json& updated_at = 7) {
    return Server::json(200, {{"blob", blob}, {"updated_at", updated_at}});
  }
  static Server::Skript hochgeladen(bool stale = false) {
    return Server::json(200, {{"stale", stale}, {"updated_at", 9}});
  }

  std::optional<SyncAuthority> autoritaet;
};

TEST_F(SyncTest, NothingIsSentOutsideABoundExchange) {
  const PullErgebnis p = pull("dict");
  EXPECT_FALSE(p.ok);
  EXPECT_TRUE(p.auth);
  EXPECT_FALSE(p.blob);
  EXPECT_EQ(p.updated_at, 0);
  const PushErgebnis r = push("dict", "{}", 5, 0);
  EXPECT_FALSE(r.ok || r.stale);
  EXPECT_EQ(r.updated_at, 0);

  for (const auto& [subjekt, a] :
       std::vector<std::pair<std::string, std::optional<SyncAuthority>>>{
           {subject, std::nullopt}, {"u-fremd", autoritaet}, {subject, SyncAuthority{subject, proof(), 2}}}) {
    const Austausch e = pull_merge_push("dict", Json::object(), vereinigen, subjekt, a);
    EXPECT_FALSE(e.ok || e.merged || e.server_gelesen);
    EXPECT_TRUE(e.auth);
  }
  EXPECT_TRUE(sync().empty());
}

TEST_F(SyncTest, ExchangeTable) {
  struct Fall {
    const char* was;
    std::vector<Server::Skript> antworten;
    bool ok;
    bool auth;
    bool gelesen;
    std::size_t uploads;
    Json merged;  // null: none
  };
  const Json lokal = {{"w", {"a"}}};
  const Json beide = {{"w", {"a", "b"}}};
  const std::vector<Fall> faelle = {
      {"fetch refused 401", {Server::json(401, json::object())}, false, false, false, 0, nullptr},
      {"fetch fails 404", {Server::json(404, json::object())}, false, true, false, 0, nullptr},
      {"nothing stored", {abruf(nullptr, 0), hochgeladen()}, true, true, false, 1, lokal},
      {"empty blob", {abruf(""), hochgeladen()}, true, true, false, 1, lokal},
      {"a blob of JSON null", {abruf("null"), hochgeladen()}, true, true, false, 1, lokal},
      {"a blob that is no JSON", {abruf("{kaputt")}, true, true, false, 0, lokal},
      {"a blob the merge refuses", {abruf("[1]")}, true, true, false, 0, lokal},
      {"a blob that is a number", {abruf(17)}, true, true, false, 0, lokal},
      {"a blob that is an object", {abruf(json{{"w", {"b"}}})}, true, true, false, 0, lokal},
      {"merged and uploaded", {abruf(R"({"w":["b"]})"), hochgeladen()}, true, true, true, 1, beide},
      {"upload fails", {abruf(R"({"w":["b"]})"), Server::json(500, json::object())}, true, true, true, 1, beide},
      {"upload held", {abruf(R"({"w":["b"]})"), Server::json(202, {{"operation_id", "op-1"}})}, true, true, true, 1,
       beide},
      {"stale once", {abruf(R"({"w":["b"]})"), hochgeladen(true), abruf(R"({"w":["c"]})"), hochgeladen()}, true, true,
       true, 2, Json{{"w", {"a", "b", "c"}}}},
      {"stale twice", {abruf(R"({"w":["b"]})"), hochgeladen(true), abruf(R"({"w":["c"]})"), hochgeladen(true)}, true,
       true, true, 2, Json{{"w", {"a", "b", "c"}}}},
      {"second fetch fails", {abruf(R"({"w":["b"]})"), hochgeladen(true), Server::json(401, json::object())}, false,
       false, false, 1, nullptr},
      {"read once stays read", {abruf(R"({"w":["b"]})"), hochgeladen(true), abruf("{kaputt")}, true, true, true, 1,
       beide},
  };
  for (const Fall& f : faelle) {
    const std::size_t vorher = uploads();
    server_.skript("/sync", f.antworten);
    const Austausch e = tauschen(lokal);
    EXPECT_EQ(e.ok, f.ok) << f.was;
    EXPECT_EQ(e.auth, f.auth) << f.was;
    EXPECT_EQ(e.server_gelesen, f.gelesen) << f.was;
    EXPECT_EQ(uploads() - vorher, f.uploads) << f.was;
    EXPECT_EQ(e.merged ? *e.merged : Json(nullptr), f.merged) << f.was;
  }
}

TEST_F(SyncTest, TheUploadCarriesTheSortedCompactUnionOnItsBase) {
  server_.skript("/sync", {abruf(nullptr, 0), hochgeladen(true), abruf(R"({"w":["x"]})", 41), hochgeladen()});
  const Austausch e = tauschen(Json{{"z", 1}, {"w", {"ä"}}}, [](const Json& lokal, const Json& server) {
    Json m = vereinigen(lokal, server);
    m["z"] = 1;
    return m;
  });
  ASSERT_TRUE(e.ok);
  const auto anfragen = sync();
  ASSERT_EQ(anfragen.size(), 4u);
  EXPECT_EQ(anfragen[0].methode, "GET");
  EXPECT_EQ(anfragen[0].anfrage, "name=dict");
  EXPECT_EQ(anfragen[0].kopfwert("X-Sync-Proof"), autoritaet->proof);
  EXPECT_EQ(anfragen[0].authorization, "Bearer " + zustand().access_token);
  EXPECT_EQ(anfragen[1].roh, R"({"name": "dict", "blob": "{\"w\":[\"\u00e4\"],\"z\":1}", "updated_at": 1800000000, )"
                             R"("base_at": 0})");
  EXPECT_EQ(anfragen[1].kopfwert("X-Sync-Proof"), autoritaet->proof);
  EXPECT_EQ(anfragen[3].body["base_at"], 41);
  EXPECT_EQ(anfragen[3].body["blob"], "{\"w\":[\"ä\",\"x\"],\"z\":1}");
  EXPECT_EQ(blob_text(Json{{"b", 1}, {"a", {{"d", 1}, {"c", 2}}}}), R"({"a":{"c":2,"d":1},"b":1})");
}

// What an upload answer gives, read where the binding holds: inside a merge.
TEST_F(SyncTest, UploadAnswers) {
  std::vector<PushErgebnis> ergebnisse;
  server_.skript("/sync", {abruf(nullptr, 0), Server::json(202, {{"operation_id", 12}}),
                           Server::json(200, {{"stale", true}}), Server::json(200, {{"stale", false}, {"updated_at", 44}})});
  tauschen(Json::object(), [&](const Json& lokal, const Json& server) {
    ergebnisse.push_back(push("dict", "{}", 33, 0));
    ergebnisse.push_back(push("dict", "{}", 34, 33));
    return vereinigen(lokal, server);
  });
  ASSERT_EQ(ergebnisse.size(), 2u);
  EXPECT_TRUE(ergebnisse[0].pending);
  EXPECT_FALSE(ergebnisse[0].ok);
  EXPECT_EQ(ergebnisse[0].operation_id, "12");
  EXPECT_TRUE(ergebnisse[1].ok && ergebnisse[1].stale);
  EXPECT_EQ(ergebnisse[1].updated_at, 34);
  EXPECT_EQ(sync()[2].body["base_at"], 33);
}

TEST_F(SyncTest, AConsentWithdrawnDuringTheExchangeStopsItAndNothingIsApplied) {
  // Between fetch and upload: no upload goes out.
  server_.skript("/sync", {abruf(R"({"w":["b"]})")});
  Austausch e = tauschen(Json::object(), [&](const Json& lokal, const Json& server) {
    EXPECT_TRUE(sync_consent::_save(subject, true, true));
    return vereinigen(lokal, server);
  });
  EXPECT_FALSE(e.ok || e.merged);
  EXPECT_TRUE(e.auth);
  EXPECT_EQ(uploads(), 0u);

  // While the upload was under way: the server stored it, the device
  // applies nothing.
  speichern(proof());
  server_.skript("/sync", {abruf(nullptr, 0), hochgeladen()});
  server_.bei_anfrage([&](const Server::Anfrage& a) {
    if (a.methode == "POST" && a.pfad == "/sync") sync_consent::_save(subject, true, true);
  });
  e = tauschen(Json{{"w", {"a"}}});
  server_.bei_anfrage({});
  EXPECT_FALSE(e.ok || e.merged);
  EXPECT_EQ(uploads(), 1u);

  // Another account signed in since the authority was captured.
  save_state(angemeldet(name + "-b"));
  e = tauschen(Json::object());
  EXPECT_FALSE(e.ok);
  EXPECT_EQ(uploads(), 1u);
}

TEST_F(SyncTest, AnUnreadableTimeStampLeavesTheExchange) {
  server_.skript("/sync", {abruf(nullptr, "gestern")});
  EXPECT_THROW(tauschen(Json::object()), std::invalid_argument);
  server_.skript("/sync", {abruf(nullptr, "12"), hochgeladen()});
  EXPECT_TRUE(tauschen(Json::object()).ok);
  EXPECT_EQ(sync().back().body["base_at"], 12);
}

}  // namespace
}  // namespace quorvel::account::sync
