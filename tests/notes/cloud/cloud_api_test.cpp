#include "notes/cloud/cloud_api.h"

#include "notes/cloud/abbildung.h"
#include "roh_server.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace quorvel::sprachnotizen::notizen_cloud {
namespace {

using testing::RohServer;

const std::string ID = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string LESE = std::string(43, 'k');

struct Anfrage {
  std::string zeile;  // "PUT /v1/notizen/pc/notiz/..."
  std::vector<std::string> kopf;
  std::string koerper;
  bool hat(const std::string& name) const {
    std::string klein = name;
    std::transform(klein.begin(), klein.end(), klein.begin(), [](unsigned char c) { return std::tolower(c); });
    return std::any_of(kopf.begin(), kopf.end(), [&](std::string z) {
      std::transform(z.begin(), z.end(), z.begin(), [](unsigned char c) { return std::tolower(c); });
      return z.starts_with(klein + ":");
    });
  }
  std::string wert(const std::string& name) const {
    for (const auto& z : kopf) {
      std::string k = z.substr(0, z.find(':'));
      std::transform(k.begin(), k.end(), k.begin(), [](unsigned char c) { return std::tolower(c); });
      std::string n = name;
      std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return std::tolower(c); });
      if (k == n) return z.substr(z.find(':') + 2);
    }
    return {};
  }
};

Anfrage zerlegen(const std::string& roh) {
  Anfrage a;
  const auto ende = roh.find("\r\n\r\n");
  const std::string kopf = roh.substr(0, ende);
  a.koerper = roh.substr(ende + 4);
  std::size_t pos = 0;
  bool erste = true;
  while (pos <= kopf.size()) {
    const auto nl = kopf.find("\r\n", pos);
    const std::string z = kopf.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    if (erste) {
      a.zeile = z.substr(0, z.rfind(' '));
      erste = false;
    } else {
      a.kopf.push_back(z);
    }
    if (nl == std::string::npos) break;
    pos = nl + 2;
  }
  return a;
}

TEST(NotizCloudApi, RequestsGoOutInTheirForm) {
  RohServer server([](const std::string&, const RohServer::Sender& s) { s.schreibe(RohServer::antwort(200, "{}")); });
  CloudApi api(server.url("///"), "pc_1-A", LESE);
  EXPECT_EQ(api.basis, server.url("/v1/notizen/pc_1-A"));
  const Json felder{{"titel", "Grüße"}, {"text", "t"}, {"prio", 1}, {"erledigt", false}};
  const Json vorher = felder;
  api.stand();
  api.konto("tok");
  api.liste(0);
  api.speichern(ID, felder, 0, false);
  api.speichern(ID, felder, std::nullopt, true);
  api.loeschen(ID);
  api.text("a\xED\xA0\xBD" "b", ID, false);
  api.wartet();
  api.wartet_holen(ID);
  api.wartet_loeschen(ID);
  EXPECT_EQ(felder, vorher);
  const auto anfragen = server.anfragen();
  ASSERT_EQ(anfragen.size(), 10u);
  const struct {
    std::string zeile;
    std::string koerper;
    std::string extra;
  } erwartet[] = {
      {"GET /v1/notizen/pc_1-A/stand", "", ""},
      {"POST /v1/notizen/pc_1-A/konto", "", "X-Quorvel-Token"},
      {"GET /v1/notizen/pc_1-A/liste?seit=0", "", ""},
      {"PUT /v1/notizen/pc_1-A/notiz/" + ID, R"({"titel":"Grüße","text":"t","prio":1,"erledigt":false,"basis_rev":0})",
       ""},
      {"PUT /v1/notizen/pc_1-A/notiz/" + ID,
       R"({"titel":"Grüße","text":"t","prio":1,"erledigt":false,"wiederherstellen":true})", ""},
      {"DELETE /v1/notizen/pc_1-A/notiz/" + ID, "", ""},
      {"POST /v1/notizen/pc_1-A/text", R"({"text":"ab","drei_hoechste":false})", "X-Diktat-Id"},
      {"GET /v1/notizen/pc_1-A/wartet", "", ""},
      {"GET /v1/notizen/pc_1-A/wartet/" + ID, "", ""},
      {"DELETE /v1/notizen/pc_1-A/wartet/" + ID, "", ""},
  };
  // The server records them in the order they arrived, one after another.
  for (std::size_t i = 0; i < anfragen.size(); ++i) {
    const Anfrage a = zerlegen(anfragen[i]);
    EXPECT_EQ(a.zeile, erwartet[i].zeile);
    EXPECT_EQ(a.koerper, erwartet[i].koerper) << a.zeile;
    EXPECT_EQ(a.wert("Authorization"), "Bearer " + LESE) << a.zeile;
    EXPECT_EQ(a.wert("User-Agent"), "Quorvel") << a.zeile;
    EXPECT_EQ(a.hat("Content-Type"), !erwartet[i].koerper.empty()) << a.zeile;
    if (!erwartet[i].extra.empty()) {
      EXPECT_TRUE(a.hat(erwartet[i].extra)) << a.zeile;
    }
    EXPECT_EQ(a.hat("X-Quorvel-Token"), i == 1) << a.zeile;
  }
  EXPECT_EQ(zerlegen(anfragen[1]).wert("X-Quorvel-Token"), "tok");
  EXPECT_EQ(zerlegen(anfragen[6]).wert("X-Diktat-Id"), ID);
}

TEST(NotizCloudApi, AnswersAlwaysGiveAnObject) {
  const struct {
    int status;
    std::string koerper;
    Json objekt;
  } faelle[] = {
      {204, "", Json::object()},
      {200, "[]", Json::object()},
      {500, "<html>kaputt</html>", Json::object()},
      {200, "\xFF{}", Json::object()},
      {409, R"({"fehler":"konflikt","aktuell":{"rev":4}})", Json{{"fehler", "konflikt"}, {"aktuell", {{"rev", 4}}}}},
      {302, R"({"x":1})", Json{{"x", 1}}},
  };
  for (const auto& f : faelle) {
    RohServer server([&](const std::string&, const RohServer::Sender& s) {
      s.schreibe(RohServer::antwort(f.status, f.koerper, f.status == 302 ? "Location: /anderswo\r\n" : ""));
    });
    CloudApi api(server.url(), "pc", LESE);
    const auto [status, objekt] = api.stand();
    EXPECT_EQ(status, f.status);
    EXPECT_EQ(objekt, f.objekt) << f.koerper;
    EXPECT_EQ(server.anfragen().size(), 1u);  // a redirect is not followed
  }
}

// The cloud cut a title after 80 units, in the middle of an emoji: the list
// must read as the same title the PC cuts from its uncut original, or every
// pass would see a change and upload the note again.
TEST(NotizCloudApi, AHalfPairAtTheCutIsNoChange) {
  const std::string lachen = "\xF0\x9F\x98\x80";
  const std::string titel = std::string(79, 'x') + lachen + " und mehr";
  RohServer server([](const std::string&, const RohServer::Sender& s) {
    s.schreibe(RohServer::antwort(
        200, R"({"notizen": [{"id": "0f8fad5b-d9cb-469f-a165-70867728950e", "titel": ")" + std::string(79, 'x') +
                 R"(\ud83d", "text": "t\ud83d", "prio": 2, "erledigt": false}], "rev": 1})"));
  });
  CloudApi api(server.url(), "pc", LESE);
  const auto [status, antwort] = api.liste(0);
  ASSERT_EQ(status, 200);
  const Json& satz = antwort["notizen"][0];
  typen::Notiz lokal{"a.md", titel, typen::Prioritaet::ZWEI, typen::Status::OFFEN, typen::Quelle::SPRACHE, "", "t", true};
  EXPECT_EQ(fp_cloud(satz), fp_lokal(lokal));
}

TEST(NotizCloudApi, ARecordingComesAsItsBytes) {
  const std::string json_bytes = R"({"wie":"json"})";
  RohServer server([&](const std::string& a, const RohServer::Sender& s) {
    const bool fehlt = a.find("/wartet/" + ID + " ") == std::string::npos;
    s.schreibe(fehlt ? RohServer::antwort(404, R"({"fehler":"weg"})") : RohServer::antwort(200, json_bytes));
  });
  CloudApi api(server.url(), "pc", LESE);
  auto [status, antwort] = api.wartet_holen(ID);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(std::get<std::string>(antwort), json_bytes);
  auto [status2, antwort2] = api.wartet_holen("1f8fad5b-d9cb-469f-a165-70867728950e");
  EXPECT_EQ(status2, 404);
  EXPECT_EQ(std::get<Json>(antwort2), (Json{{"fehler", "weg"}}));
}

TEST(NotizCloudApi, TheCapIsExact) {
  for (const std::size_t laenge : {AUDIO_MAX, AUDIO_MAX + 1}) {
    const std::string koerper = "{\"a\":\"" + std::string(laenge - 8, 'x') + "\"}";
    ASSERT_EQ(koerper.size(), laenge);
    RohServer server([&](const std::string&, const RohServer::Sender& s) { s.schreibe(RohServer::antwort(200, koerper)); });
    CloudApi api(server.url(), "pc", LESE);
    if (laenge == AUDIO_MAX) {
      EXPECT_EQ(api.stand().first, 200);
    } else {
      EXPECT_THROW(api.stand(), Offline);
    }
  }
}

TEST(NotizCloudApi, NoAnswerIsOffline) {
  // A port nobody listens on: bound, then closed again.
  int frei = 0;
  {
    RohServer server([](const std::string&, const RohServer::Sender&) {});
    frei = server.port();
  }
  CloudApi zu("http://127.0.0.1:" + std::to_string(frei), "pc", LESE);
  try {
    zu.stand();
    ADD_FAILURE() << "kein Fehler";
  } catch (const Offline& e) {
    EXPECT_EQ(std::string(e.what()), "NetzFehler");
  }
  // Plain http to another machine is never tried: the key would travel in clear.
  CloudApi fremd("http://192.0.2.1", "pc", LESE);
  EXPECT_THROW(fremd.stand(), Offline);
}

// Ids go into paths and headers: one outside its character set is refused
// before anything is sent.
TEST(NotizCloudApi, BadIdsNeverReachTheWire) {
  RohServer server([](const std::string&, const RohServer::Sender& s) { s.schreibe(RohServer::antwort(200, "{}")); });
  EXPECT_THROW(CloudApi(server.url(), "../konto", LESE).stand(), std::invalid_argument);
  EXPECT_THROW(CloudApi(server.url(), "pc?x=1", LESE).stand(), std::invalid_argument);
  CloudApi api(server.url(), "pc", LESE);
  for (const std::string& id : {std::string("../../konto"), ID + "\n", std::string("0F8FAD5B-D9CB-469F-A165-70867728950E"),
                                std::string("")}) {
    EXPECT_THROW(api.loeschen(id), std::invalid_argument) << id;
    EXPECT_THROW(api.wartet_holen(id), std::invalid_argument) << id;
    EXPECT_THROW(api.text("t", id, true), std::invalid_argument) << id;
  }
  EXPECT_TRUE(server.anfragen().empty());
}

}  // namespace
}  // namespace quorvel::sprachnotizen::notizen_cloud
