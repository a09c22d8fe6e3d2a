#include "phone/handy/relay.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <deque>

#include "phone/handy/krypto.h"
#include "phone/handy/schluessel.h"
#include "roh_server.h"

namespace quorvel::handy::relay {
namespace {
using briefkasten::AnmeldungAbgelaufen;
using briefkasten::BriefkastenFehler;
using briefkasten::netz::Antwort;
using briefkasten::netz::Optionen;
using Json = nlohmann::ordered_json;

const std::string NOTIZ = "0f8fad5b-d9cb-469f-a165-70867728950e";

// Plays the relay: records each request, answers from a script.
struct FakeRelay {
  struct Anfrage {
    std::string methode, url;
    std::map<std::string, std::string> kopf;
    std::optional<std::string> daten;
    std::size_t max_bytes;
    double timeout;
  };
  std::vector<Anfrage> anfragen;
  std::deque<Antwort> antworten;
  AnfrageFn fn() {
    return [this](std::string_view m, std::string_view u, const Optionen& o) {
      anfragen.push_back({std::string(m), std::string(u), o.header.value_or(std::map<std::string, std::string>{}),
                          o.daten, o.max_bytes, o.timeout});
      if (antworten.empty()) return Antwort{200, {}, ""};
      Antwort a = antworten.front();
      antworten.pop_front();
      return a;
    };
  }
  void dann(int status, std::string body = {}) { antworten.push_back({status, {}, std::move(body)}); }
};

Json geheim() { return Json{{"lese", "LESE"}}; }

TEST(Relay, TheBoxIsCreatedOnceAndListedInTheAnswersOrder) {
  FakeRelay relay;
  RelayBriefkasten box("https://relay.example//", "PC1", geheim(), relay.fn());
  relay.dann(201);
  relay.dann(200, R"({"eintraege":[{"id":")" + NOTIZ + R"(","x":1},{"id":"b"}],"mehr":true})");
  relay.dann(200, R"({"eintraege":[]})");
  EXPECT_EQ(box.liste_eingang(), (std::vector<Eintrag>{{NOTIZ + ".qvn", NOTIZ, std::nullopt}, {"b.qvn", "b", std::nullopt}}));
  EXPECT_TRUE(box.liste_eingang().empty());
  EXPECT_TRUE(box.pruefe_ordner());
  ASSERT_EQ(relay.anfragen.size(), 3u);
  const auto& anlegen = relay.anfragen[0];
  EXPECT_EQ(anlegen.methode, "POST");
  EXPECT_EQ(anlegen.url, "https://relay.example/v1/box/PC1/anlegen");
  EXPECT_EQ(anlegen.daten, "");
  EXPECT_EQ(anlegen.max_bytes, 4096u);
  EXPECT_EQ(anlegen.timeout, 8.0);
  for (const auto& a : relay.anfragen) {
    EXPECT_EQ(a.kopf, (std::map<std::string, std::string>{{"Authorization", "Bearer LESE"}, {"User-Agent", "Quorvel"}}));
  }
  EXPECT_EQ(relay.anfragen[1].url, "https://relay.example/v1/box/PC1/eingang");
  EXPECT_FALSE(relay.anfragen[1].daten);

  // Another object creates again; 200 counts as recognised.
  RelayBriefkasten zweite("https://relay.example", "PC1", geheim(), relay.fn());
  relay.dann(200);
  EXPECT_TRUE(zweite.pruefe_ordner());
  EXPECT_EQ(relay.anfragen.back().url, "https://relay.example/v1/box/PC1/anlegen");
}

TEST(Relay, StatusesMapToTheirErrors) {
  const struct {
    const char* fall;
    std::function<void(RelayBriefkasten&)> op;
    std::vector<int> statuse;
    std::string meldung;
    bool abgelaufen;
  } faelle[] = {
      {"create refused", [](RelayBriefkasten& b) { b.liste_eingang(); }, {403}, "Relay: anlegen HTTP 403", false},
      {"401 on create is no expiry", [](RelayBriefkasten& b) { b.pruefe_ordner(); }, {401}, "Relay: anlegen HTTP 401", false},
      {"401 on the list", [](RelayBriefkasten& b) { b.liste_eingang(); }, {201, 401}, "Relay kennt diesen PC nicht mehr", true},
      {"list 500", [](RelayBriefkasten& b) { b.liste_eingang(); }, {201, 500}, "Relay: Eingang HTTP 500", false},
      {"load redirect", [](RelayBriefkasten& b) { b.lade({"n", NOTIZ, {}}, 10); }, {302}, "Relay: Laden HTTP 302", false},
      {"delete 500", [](RelayBriefkasten& b) { b.loesche({"n", NOTIZ, {}}); }, {500}, "Relay: Loeschen HTTP 500", false},
      {"receipt 401", [](RelayBriefkasten& b) { b.lege_quittung(NOTIZ); }, {401}, "Relay kennt diesen PC nicht mehr", true},
      {"receipt 404", [](RelayBriefkasten& b) { b.lege_quittung(NOTIZ); }, {404}, "Relay: Quittung HTTP 404", false},
  };
  for (const auto& f : faelle) {
    FakeRelay relay;
    for (int s : f.statuse) relay.dann(s);
    RelayBriefkasten box("https://r.example", "PC", geheim(), relay.fn());
    try {
      f.op(box);
      ADD_FAILURE() << f.fall;
    } catch (const AnmeldungAbgelaufen& e) {
      EXPECT_TRUE(f.abgelaufen) << f.fall;
      EXPECT_EQ(e.what(), f.meldung) << f.fall;
    } catch (const BriefkastenFehler& e) {
      EXPECT_FALSE(f.abgelaufen) << f.fall;
      EXPECT_EQ(e.what(), f.meldung) << f.fall;
    }
  }
  // A failed create is tried again by the next call.
  FakeRelay relay;
  relay.dann(503);
  relay.dann(201);
  RelayBriefkasten box("https://r.example", "PC", geheim(), relay.fn());
  EXPECT_THROW(box.pruefe_ordner(), BriefkastenFehler);
  EXPECT_TRUE(box.pruefe_ordner());
  EXPECT_EQ(relay.anfragen.size(), 2u);
}

TEST(Relay, DeleteAndReceiptCarryNoBodyAndAGoneEntryCountsAsDeleted) {
  FakeRelay relay;
  RelayBriefkasten box("https://r.example", "PC", geheim(), relay.fn());
  relay.dann(404);
  box.loesche({"x.qvn", NOTIZ, {}});
  box.lege_quittung(NOTIZ);
  relay.dann(200, "umschlag");
  EXPECT_EQ(box.lade({"x.qvn", NOTIZ, {}}, 4242), "umschlag");
  ASSERT_EQ(relay.anfragen.size(), 3u);
  EXPECT_EQ(relay.anfragen[0].methode, "DELETE");
  EXPECT_EQ(relay.anfragen[0].url, "https://r.example/v1/box/PC/eingang/" + NOTIZ);
  EXPECT_EQ(relay.anfragen[1].methode, "PUT");
  EXPECT_EQ(relay.anfragen[1].url, "https://r.example/v1/box/PC/quittung/" + NOTIZ);
  for (const auto& a : relay.anfragen) {
    EXPECT_FALSE(a.daten);
    EXPECT_FALSE(a.kopf.contains("Content-Type"));
  }
  EXPECT_EQ(relay.anfragen[2].max_bytes, 4242u);
}

TEST(Relay, IdsReachAnAddressOnlyAsNoteIds) {
  FakeRelay relay;
  RelayBriefkasten box("https://r.example", "PC", geheim(), relay.fn());
  for (const std::string& boese : {std::string("../../anlegen"), NOTIZ + "/x", NOTIZ + "?a=1", std::string("b"),
                                   NOTIZ.substr(0, 35) + "\n"}) {
    EXPECT_THROW(box.lade({"n", boese, {}}, 10), BriefkastenFehler) << boese;
    EXPECT_THROW(box.loesche({"n", boese, {}}), BriefkastenFehler);
    EXPECT_THROW(box.lege_quittung(boese), BriefkastenFehler);
  }
  EXPECT_TRUE(relay.anfragen.empty());
}

TEST(Relay, AnUnreadableInboxAnswerIsRefusedWhole) {
  for (const std::string body : {"[]", "{}", R"({"eintraege":{}})", R"({"eintraege":[1]})", R"({"eintraege":[{"x":1}]})",
                                 "{\"eintraege\":[{\"id\":\"\xff\"}]}", "kein json"}) {
    FakeRelay relay;
    relay.dann(201);
    relay.dann(200, body);
    RelayBriefkasten box("https://r.example", "PC", geheim(), relay.fn());
    try {
      box.liste_eingang();
      ADD_FAILURE() << body;
    } catch (const BriefkastenFehler& e) {
      EXPECT_STREQ(e.what(), "Relay: unerwartete Antwort");
    }
  }
}

TEST(Relay, HashesAndSecrets) {
  const std::string token(16, '\x01');
  EXPECT_EQ(token_hash(token), schluessel::b64u(krypto::sha256(schluessel::b64u(token))));
  EXPECT_EQ(token_hash(token).size(), 43u);
  EXPECT_EQ(einwurf_hash(token), token_hash(token));
  const Json a = neues_geheimnis();
  const Json b = neues_geheimnis();
  EXPECT_EQ(a.size(), 1u);
  EXPECT_EQ(schluessel::b64u_zurueck(a["lese"].get<std::string>(), 32).size(), 32u);
  EXPECT_NE(a, b);
}

TEST(Relay, OverTheNetworkTheLoadCapIsExactAndTheBodyJsonIsAscii) {
  testing::RohServer server([](const std::string& anfrage, const testing::RohServer::Sender& s) {
    s.schreibe(testing::RohServer::antwort(200, anfrage.find("GET") == 0 ? std::string(100, 'u') : "{}"));
  });
  RelayBriefkasten box(server.url(""), "PC", geheim());
  EXPECT_EQ(box.lade({"n", NOTIZ, {}}, 100).size(), 100u);
  try {
    box.lade({"n", NOTIZ, {}}, 99);
    FAIL();
  } catch (const BriefkastenFehler& e) {
    EXPECT_STREQ(e.what(), "Antwort zu gross");
  }
  Basis basis(server.url("/"), "PC", "LESE");
  const Json obj = {{"name", "Jörg \"1\""}, {"n", 1}};
  basis.senden("POST", "koppelanfragen", &obj);
  const std::string letzte = server.anfragen().back();
  EXPECT_NE(letzte.find("Content-Type: application/json\r\n"), std::string::npos);
  EXPECT_EQ(letzte.substr(letzte.find("\r\n\r\n") + 4), R"({"name":"J\u00f6rg \"1\"","n":1})");
  EXPECT_TRUE(letzte.starts_with("POST /v1/box/PC/koppelanfragen HTTP/1.1\r\n"));
  EXPECT_NE(letzte.find("Authorization: Bearer LESE\r\n"), std::string::npos);
}

}  // namespace
}  // namespace quorvel::handy::relay
