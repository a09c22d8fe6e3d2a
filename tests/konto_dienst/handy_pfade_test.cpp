// The phone-notes relay's box paths on each storage backend: the PC's
// side with its box key, the phone's side with its token hash and drop key.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "dienst_je_speicher.h"
#include "konto/krypto.h"
#include "relay_formen.h"

namespace quorvel::konto::testing {
namespace {

using nlohmann::json;
using speicher::testing::Backend;

struct Roh {
  int status = 0;
  std::string body;
  json j() const { return json::parse(body, nullptr, false); }
};

// The hash form the PC and the phone compute: SHA-256 over the Base64url
// text, as Base64url.
std::string hash_form(const std::string& text) { return b64u(krypto::sha256(text)); }


// Sends a request head that declares `laenge` body bytes and never sends
// the body, then reads until the service closes: what it answers from the
// head alone. `geschlossen` is false when it did not close within a
// minute (a service that waits for the body never answers).
struct KopfAntwort {
  int status = 0;
  json body;
  bool geschlossen = false;
};
KopfAntwort nur_kopf(int port, const std::string& methode, const std::string& pfad, const std::string& laenge,
                     const std::string& token, bool vorher_fragen) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  timeval frist{60, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &frist, sizeof frist);
  sockaddr_in an{};
  an.sin_family = AF_INET;
  an.sin_port = htons(static_cast<uint16_t>(port));
  an.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  KopfAntwort a;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&an), sizeof an) != 0) {
    ::close(fd);
    return a;
  }
  std::string kopf = methode + " " + pfad + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
                     "Content-Length: " + laenge + "\r\n";
  if (!token.empty()) kopf += "Authorization: Bearer " + token + "\r\n";
  if (vorher_fragen) kopf += "Expect: 100-continue\r\n";
  kopf += "\r\n";
  ::send(fd, kopf.data(), kopf.size(), MSG_NOSIGNAL);
  std::string gelesen;
  char stueck[4096];
  for (;;) {
    const ssize_t n = ::recv(fd, stueck, sizeof stueck, 0);
    if (n <= 0) {
      a.geschlossen = n == 0;
      break;
    }
    gelesen.append(stueck, static_cast<size_t>(n));
  }
  ::close(fd);
  if (gelesen.rfind("HTTP/1.1 ", 0) == 0) a.status = std::stoi(gelesen.substr(9, 3));
  if (const auto ende = gelesen.find("\r\n\r\n"); ende != std::string::npos)
    a.body = json::parse(gelesen.substr(ende + 4), nullptr, false);
  return a;
}

const std::string NOTIZ = "0f8b6a52-3c1d-4e2f-9a7b-1c2d3e4f5a6b";
const std::string NOTIZ_2 = "1f8b6a52-3c1d-4e2f-8a7b-1c2d3e4f5a6b";

class HandyPfade : public DienstJeSpeicher {
 protected:
  HandyPfade() : DienstJeSpeicher("handy@example.org") {}

  Roh anfrage(const std::string& methode, const std::string& pfad, const std::string& token,
              const std::string& body = {}, const std::string& typ = "application/json") {
    httplib::Headers h;
    if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
    httplib::Result r = methode == "GET"    ? client_->Get(pfad, h)
                        : methode == "PUT"  ? client_->Put(pfad, h, body, typ)
                        : methode == "DELETE" ? client_->Delete(pfad, h, body, typ)
                                              : client_->Post(pfad, h, body, typ);
    if (!r) return {};
    return Roh{r->status, r->body};
  }
  Roh pc(const std::string& methode, const std::string& rest, const json& body = nullptr) {
    return anfrage(methode, box + rest, lese, body.is_null() ? std::string() : body.dump());
  }
  Roh einwurf(const std::string& id, const std::string& umschlag, const std::string& schluessel) {
    return anfrage("POST", box + "einwurf/" + id, schluessel, umschlag, "application/octet-stream");
  }
  // The PC's part of a pairing through the relay: the token registered,
  // the phone's request taken, its drop key released and the answer left.
  void koppeln(const std::string& token_hash, const std::string& einwurf_schluessel) {
    ASSERT_EQ(pc("POST", "token", {{"token_hash", token_hash}}).status, 200);
    ASSERT_EQ(anfrage("POST", box + "koppeln", "",
                      json{{"token_hash", token_hash}, {"geraet_pub", "pub"}, {"name", "Telefon"}}.dump())
                  .status,
              200);
    ASSERT_EQ(pc("POST", "geraet", {{"einwurf_hash", hash_form(einwurf_schluessel)}}).status, 200);
    ASSERT_EQ(pc("POST", "antwort/" + token_hash, {{"geraet_id", "g"}, {"pc_name", "PC"}, {"beweis", "b"}}).status, 200);
  }

  const std::string pc_id = b64u(std::string(16, '\x11'));
  const std::string box = "/v1/box/" + pc_id + "/";
  const std::string lese = b64u(std::string(32, '\x22'));
  const std::string token_hash = hash_form(b64u(std::string(32, '\x33')));
  const std::string einwurf_schluessel = b64u(std::string(32, '\x44'));
};

TEST_P(HandyPfade, APhonePairsThroughTheBoxAndItsEnvelopeReachesThePcOnce) {
  EXPECT_EQ(pc("POST", "anlegen").status, 201);
  EXPECT_EQ(pc("POST", "anlegen").status, 200);

  ASSERT_EQ(pc("POST", "token", {{"token_hash", token_hash}}).status, 200);
  EXPECT_EQ(pc("GET", "koppelanfragen").j(), json({{"anfragen", json::array()}}));
  // The phone: its request under the token's hash; the answer is pending.
  const json anfrage_body = {{"token_hash", token_hash}, {"geraet_pub", "PUB"}, {"name", "Tablet"},
                             {"system", 17}, {"mehr", "bleibt weg"}};
  ASSERT_EQ(anfrage("POST", box + "koppeln", "", anfrage_body.dump()).status, 200);
  EXPECT_EQ(anfrage("GET", box + "antwort/" + token_hash, "").status, 202);
  // A second phone with the same code does not replace the first request.
  EXPECT_EQ(anfrage("POST", box + "koppeln", "", json{{"token_hash", token_hash}, {"geraet_pub", "X"}}.dump()).status,
            409);
  const json erwartet = {{"token_hash", token_hash}, {"geraet_pub", "PUB"}, {"name", "Tablet"}, {"system", 17}};
  EXPECT_EQ(pc("GET", "koppelanfragen").j()["anfragen"], json::array({erwartet}));

  // The PC releases the phone's drop key and answers.
  ASSERT_EQ(pc("POST", "geraet", {{"einwurf_hash", hash_form(einwurf_schluessel)}}).status, 200);
  const json antwort = {{"geraet_id", "G"}, {"pc_name", "Büro"}, {"beweis", "B"}};
  ASSERT_EQ(pc("POST", "antwort/" + token_hash, antwort).status, 200);
  EXPECT_EQ(pc("GET", "koppelanfragen").j()["anfragen"], json::array());
  const auto geholt = anfrage("GET", box + "antwort/" + token_hash, "");
  EXPECT_EQ(geholt.status, 200);
  EXPECT_EQ(geholt.j(), antwort);

  // Bytes of every value, a zero among them, come back as they went in.
  std::string umschlag = "QVN1";
  for (int i = 0; i < 600; ++i) umschlag += static_cast<char>(i % 256);
  EXPECT_EQ(einwurf(NOTIZ, umschlag, einwurf_schluessel).status, 201);
  EXPECT_EQ(pc("GET", "eingang").j(), json({{"eintraege", {{{"id", NOTIZ}, {"groesse", umschlag.size()}}}}}));
  const auto geladen = pc("GET", "eingang/" + NOTIZ);
  EXPECT_EQ(geladen.status, 200);
  EXPECT_EQ(geladen.body, umschlag);
  EXPECT_EQ(anfrage("GET", box + "quittung/" + NOTIZ, einwurf_schluessel).status, 404);
  EXPECT_EQ(pc("PUT", "quittung/" + NOTIZ).status, 200);
  EXPECT_EQ(pc("DELETE", "eingang/" + NOTIZ).status, 200);
  EXPECT_EQ(pc("DELETE", "eingang/" + NOTIZ).status, 404);
  EXPECT_EQ(pc("GET", "eingang").j()["eintraege"], json::array());
  EXPECT_EQ(anfrage("GET", box + "quittung/" + NOTIZ, einwurf_schluessel).status, 200);
  // A phone that lost the answer to its drop and drops again learns that
  // the note arrived; it is not delivered twice.
  EXPECT_EQ(einwurf(NOTIZ, umschlag, einwurf_schluessel).status, 409);
  EXPECT_EQ(pc("GET", "eingang").j()["eintraege"], json::array());
}

TEST_P(HandyPfade, TheBoxKeyOpensOnlyItsOwnBox) {
  ASSERT_EQ(pc("POST", "anlegen").status, 201);
  const std::string fremd = b64u(std::string(32, '\x55'));
  // Another key for the same PC id: the box is taken.
  EXPECT_EQ(anfrage("POST", box + "anlegen", fremd).status, 403);
  EXPECT_EQ(anfrage("POST", box + "anlegen", "").status, 401);
  EXPECT_EQ(anfrage("POST", box + "anlegen", "kurz").status, 401);
  // Every other PC path answers a wrong, missing or unknown key with 401.
  const std::string anderer_pc = "/v1/box/" + b64u(std::string(16, '\x66')) + "/";
  const std::vector<std::tuple<std::string, std::string, std::string>> pfade = {
      {"GET", "eingang", ""},
      {"GET", "eingang/" + NOTIZ, ""},
      {"DELETE", "eingang/" + NOTIZ, ""},
      {"PUT", "quittung/" + NOTIZ, ""},
      {"POST", "token", json{{"token_hash", token_hash}}.dump()},
      {"GET", "koppelanfragen", ""},
      {"POST", "geraet", json{{"einwurf_hash", token_hash}}.dump()},
      {"DELETE", "geraet", json{{"einwurf_hash", token_hash}}.dump()},
      {"POST", "antwort/" + token_hash, json{{"geraet_id", "g"}, {"pc_name", "p"}, {"beweis", "b"}}.dump()},
  };
  for (const auto& [methode, rest, body] : pfade) {
    EXPECT_EQ(anfrage(methode, box + rest, fremd, body).status, 401) << methode << " " << rest;
    EXPECT_EQ(anfrage(methode, box + rest, "", body).status, 401) << methode << " " << rest;
    EXPECT_EQ(anfrage(methode, anderer_pc + rest, lese, body).status, 401) << methode << " " << rest;
  }
  EXPECT_EQ(pc("GET", "koppelanfragen").status, 200);
}

TEST_P(HandyPfade, MalformedIdsHashesAndBodiesAreRefusedWithoutAWrite) {
  ASSERT_EQ(pc("POST", "anlegen").status, 201);
  koppeln(token_hash, einwurf_schluessel);
  const std::vector<std::tuple<std::string, Roh, int>> faelle = {
      {"upper-case note id", einwurf("0F8B6A52-3C1D-4E2F-9A7B-1C2D3E4F5A6B", "x", einwurf_schluessel), 400},
      {"version 1 note id", einwurf("0f8b6a52-3c1d-1e2f-9a7b-1c2d3e4f5a6b", "x", einwurf_schluessel), 400},
      {"id with a line feed", einwurf(NOTIZ + "%0A", "x", einwurf_schluessel), 400},
      {"empty envelope", einwurf(NOTIZ, "", einwurf_schluessel), 400},
      {"drop key never released", einwurf(NOTIZ, "x", b64u(std::string(32, '\x77'))), 403},
      {"drop key not of the form", einwurf(NOTIZ, "x", "kurz"), 401},
      {"short token hash", pc("POST", "token", {{"token_hash", "abc"}}), 400},
      {"token hash as number", pc("POST", "token", {{"token_hash", 5}}), 400},
      {"token body not JSON", anfrage("POST", box + "token", lese, "{kaputt"), 400},
      {"release without hash", pc("POST", "geraet", json::object()), 400},
      {"answer missing proof", pc("POST", "antwort/" + token_hash, {{"geraet_id", "g"}, {"pc_name", "p"}}), 400},
      {"answer to unknown token", pc("POST", "antwort/" + hash_form("x"),
                                     {{"geraet_id", "g"}, {"pc_name", "p"}, {"beweis", "b"}}), 404},
      {"request for unknown token",
       anfrage("POST", box + "koppeln", "", json{{"token_hash", hash_form("y")}, {"geraet_pub", "p"}}.dump()), 404},
      {"request without key", anfrage("POST", box + "koppeln", "", json{{"token_hash", token_hash}}.dump()), 400},
      {"request to unknown box",
       anfrage("POST", "/v1/box/" + b64u(std::string(16, '\x01')) + "/koppeln", "",
               json{{"token_hash", token_hash}, {"geraet_pub", "p"}}.dump()),
       404},
      {"load of a non-id", pc("GET", "eingang/..%2Ftoken"), 404},
      {"receipt for a non-id", pc("PUT", "quittung/abc"), 400},
  };
  for (const auto& [fall, antwort, status] : faelle) EXPECT_EQ(antwort.status, status) << fall << ": " << antwort.body;
  EXPECT_EQ(pc("GET", "eingang").j()["eintraege"], json::array());
}

TEST_P(HandyPfade, ATokenAndItsRequestEndWithTheirTimeAndABlockedPhoneDropsNoMore) {
  ASSERT_EQ(pc("POST", "anlegen").status, 201);
  koppeln(token_hash, einwurf_schluessel);
  EXPECT_EQ(anfrage("GET", box + "antwort/" + token_hash, "").status, 200);
  uhr_ += 900;
  EXPECT_EQ(anfrage("GET", box + "antwort/" + token_hash, "").status, 404);
  const std::string spaet = hash_form("spaet");
  ASSERT_EQ(pc("POST", "token", {{"token_hash", spaet}}).status, 200);
  uhr_ += 900;
  EXPECT_EQ(anfrage("POST", box + "koppeln", "", json{{"token_hash", spaet}, {"geraet_pub", "p"}}.dump()).status, 404);
  EXPECT_EQ(pc("GET", "koppelanfragen").j()["anfragen"], json::array());

  // The phone stays released until the PC blocks it.
  EXPECT_EQ(einwurf(NOTIZ, "eins", einwurf_schluessel).status, 201);
  EXPECT_EQ(pc("DELETE", "geraet", {{"einwurf_hash", hash_form(einwurf_schluessel)}}).status, 200);
  EXPECT_EQ(einwurf(NOTIZ_2, "zwei", einwurf_schluessel).status, 403);
  EXPECT_EQ(pc("GET", "eingang").j()["eintraege"].size(), 1u);
}

TEST_P(HandyPfade, AnEnvelopeOfTheSizeLimitPassesAndOneByteMoreIs413) {
  ASSERT_EQ(pc("POST", "anlegen").status, 201);
  koppeln(token_hash, einwurf_schluessel);
  constexpr size_t GRENZE = 33'554'432;
  std::string umschlag(GRENZE + 1, 'q');
  const auto zu_gross = einwurf(NOTIZ, umschlag, einwurf_schluessel);
  EXPECT_EQ(zu_gross.status, 413);
  EXPECT_EQ(json::parse(zu_gross.body, nullptr, false).value("code", ""), "too_much_data");
  umschlag.pop_back();
  umschlag[GRENZE - 1] = 'z';
  ASSERT_EQ(einwurf(NOTIZ, umschlag, einwurf_schluessel).status, 201);
  const auto geladen = pc("GET", "eingang/" + NOTIZ);
  ASSERT_EQ(geladen.body.size(), GRENZE);
  EXPECT_EQ(geladen.body.back(), 'z');
}

TEST_P(HandyPfade, ABodyOverItsPathsBoundIsRefusedFromTheHeadAndTheConnectionEnds) {
  ASSERT_EQ(pc("POST", "anlegen").status, 201);
  koppeln(token_hash, einwurf_schluessel);
  const std::string notizen_pc = "/v1/notizen/" + pc_id + "/";
  const std::string mib_1 = std::to_string(1024 * 1024 + 1);
  struct Fall {
    const char* wie;
    std::string methode, pfad, laenge, token;
    bool vorher_fragen;
    int status;
    const char* code;
  };
  const std::vector<Fall> faelle = {
      {"a GET path", "GET", box + "eingang", mib_1, lese, false, 413, "too_much_data"},
      {"a HEAD like its GET", "HEAD", box + "eingang", mib_1, lese, false, 413, ""},
      {"a JSON path of the account", "POST", "/login", mib_1, "", false, 413, "too_much_data"},
      {"a small relay path by its own cap", "POST", box + "token", std::to_string(16 * 1024 + 1), lese, false, 413,
       "too_much_data"},
      {"a notes path by its own cap", "PUT", notizen_pc + "notiz/" + NOTIZ, std::to_string(512 * 1024 + 1), access,
       false, 413, "too_much_data"},
      {"the drop one byte over an envelope", "POST", box + "einwurf/" + NOTIZ, "33554433", einwurf_schluessel, false,
       413, "too_much_data"},
      {"the drop, asked before sending", "POST", box + "einwurf/" + NOTIZ, "33554433", einwurf_schluessel, true, 413,
       "too_much_data"},
      {"a JSON path, asked before sending", "POST", "/login", mib_1, "", true, 413, "too_much_data"},
      {"an unknown path", "POST", "/gibt/es/nicht", mib_1, "", false, 413, "too_much_data"},
      {"a length beyond any number", "POST", box + "einwurf/" + NOTIZ, "99999999999999999999999", einwurf_schluessel,
       false, 413, "too_much_data"},
      {"a length that is no number", "POST", "/login", "12abc", "", false, 400, "bad_data"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.wie);
    const auto a = nur_kopf(dienst_->port(), f.methode, f.pfad, f.laenge, f.token, f.vorher_fragen);
    EXPECT_EQ(a.status, f.status);
    if (f.methode != "HEAD") {
      EXPECT_EQ(a.body.is_object() ? a.body.value("code", "") : "", f.code);
    }
    EXPECT_TRUE(a.geschlossen);
  }
  EXPECT_TRUE(pc("GET", "eingang").j()["eintraege"].empty());
}

TEST_P(HandyPfade, OnePathsBoundIsNotAnothers) {
  ASSERT_EQ(pc("POST", "anlegen").status, 201);
  koppeln(token_hash, einwurf_schluessel);
  // The drop takes a body no JSON path would, and a JSON path still
  // refuses it though the drop's bound is the library's cap; a client that
  // sends its body regardless still reads the refusal, and the next
  // request goes through.
  const std::string umschlag(1024 * 1024 + 1, 'q');
  const auto login = anfrage("POST", "/login", "", umschlag);
  EXPECT_EQ(login.status, 413);
  EXPECT_EQ(login.j().value("code", ""), "too_much_data");
  const auto token = anfrage("POST", box + "token", lese, std::string(16 * 1024 + 1, ' '));
  EXPECT_EQ(token.status, 413);
  ASSERT_EQ(einwurf(NOTIZ, umschlag, einwurf_schluessel).status, 201);
  EXPECT_EQ(pc("GET", "eingang/" + NOTIZ).body.size(), umschlag.size());
  // A receipt on the same id under PUT keeps its small bound.
  EXPECT_EQ(anfrage("PUT", box + "quittung/" + NOTIZ, lese, std::string(16 * 1024 + 1, ' ')).status, 413);
  EXPECT_EQ(pc("GET", "eingang").j()["eintraege"].size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Backends, HandyPfade, ::testing::Values(Backend{"Sqlite"}, Backend{"Postgres", true}),
                         speicher::testing::backend_name);

}  // namespace
}  // namespace quorvel::konto::testing
