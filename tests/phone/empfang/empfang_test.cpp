#include "phone/empfang/empfang.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>
#include <thread>

#include "core/json_text.h"
#include "data_folders.h"
#include "log_fang.h"
#include "roh_klient.h"
#include "test_files.h"
#include "loopback_lauscher.h"

namespace quorvel::handy::empfang {
namespace {
namespace fs = std::filesystem;
using nlohmann::ordered_json;
using schluessel::b64u;
using testing::RohKlient;

std::string post(const std::string& pfad, const std::string& body, const std::string& extra = "") {
  return "POST " + pfad + " HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra +
         "\r\n" + body;
}

ordered_json json(const testing::RohAntwort& a) { return json_text::parse(a.koerper); }

// A listener of someone else on a port, as another program would hold it.
struct Fremd {
  explicit Fremd(int port = 0) {
    const testing::LoopbackLauscher l = testing::loopback_lauschen(4, static_cast<std::uint16_t>(port), true);
    EXPECT_GE(l.fd, 0);
    fd = l.fd;
    this->port = l.port;
  }
  ~Fremd() { freigeben(); }
  void freigeben() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  int fd;
  int port = 0;
};

class Empfang : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    geraete = std::make_unique<geraete::Geraeteliste>(work());
    tokens = std::make_unique<token::TokenVerwaltung>(600, [this] { return 1e9 + jetzt; });
    logging::get("quorvel.handy").add_handler(fang);
  }
  void TearDown() override {
    empfang.reset();
    logging::get("quorvel.handy").remove_handler(fang);
    DataFolderTest::TearDown();
  }
  HandyEmpfang& starte(EmpfangOptionen o = {}) {
    if (!o.uhr) o.uhr = [this] { return jetzt; };
    empfang = std::make_unique<HandyEmpfang>(work(), pc, *geraete, *tokens, std::move(o));
    empfang->start();
    return *empfang;
  }
  // The pairing body a phone sends, and its K.
  std::pair<std::string, std::string> kopplung(const std::string& token, ordered_json ueber = {}) {
    const auto paar = schluessel::neues_paar();
    ordered_json body = {{"v", 1}, {"token", b64u(token)}, {"geraet_pub", b64u(paar.pub)}, {"name", "Annas Handy"},
                         {"system", "android"}};
    for (const auto& [k, v] : ueber.items()) body[k] = v;
    return {json_text::dump(body), schluessel::leite_k(paar.priv, pc.pub, token)};
  }
  std::size_t zeilen_mit(const std::string& anfang) {
    std::size_t n = 0;
    for (const auto& z : fang->zeilen()) n += z.rfind(anfang, 0) == 0;
    return n;
  }

  schluessel::PcSchluessel pc = [] {
    const auto p = schluessel::neues_paar();
    return schluessel::PcSchluessel{p.priv, p.pub, "pc-eins"};
  }();
  double jetzt = 100;
  std::unique_ptr<geraete::Geraeteliste> geraete;
  std::unique_ptr<token::TokenVerwaltung> tokens;
  std::unique_ptr<HandyEmpfang> empfang;
  std::shared_ptr<testing::LogFang> fang = std::make_shared<testing::LogFang>();
};

TEST_F(Empfang, AnswersInItsExactWireFormAndKeepsTheConnectionUntilAskedToClose) {
  auto& e = starte();
  RohKlient k(e.port());
  k.senden("GET /v1/hallo?wer=da HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_TRUE(k.bis("}"));
  const std::regex form(
      "HTTP/1\\.1 200 OK\r\nServer: Quorvel \r\nDate: [A-Z][a-z]{2}, \\d\\d [A-Z][a-z]{2} \\d{4} \\d\\d:\\d\\d:\\d\\d "
      "GMT\r\nContent-Type: application/json\r\nContent-Length: 41\r\nCache-Control: no-store\r\n\r\n"
      "\\{\"app\":\"quorvel\",\"v\":1,\"pc_id\":\"pc-eins\"\\}");
  EXPECT_TRUE(std::regex_match(k.rest(), form)) << k.rest();

  RohKlient k2(e.port());
  for (const char* pfad : {"/v1/hallo/", "/V1/hallo", "/"}) {
    k2.senden(std::string("GET ") + pfad + " HTTP/1.1\r\nHost: x\r\n\r\n");
    const auto a = k2.antwort();
    ASSERT_TRUE(a) << pfad;
    EXPECT_EQ(a->status, 404);
    EXPECT_EQ(a->koerper, R"({"fehler":"unbekannt"})");
    EXPECT_FALSE(a->feld("Connection"));
  }
  k2.senden(post("/v1/sonst", "abc"));
  auto a = k2.antwort();
  EXPECT_EQ(a->status, 404);
  EXPECT_EQ(a->feld("Connection"), "close");
  EXPECT_TRUE(k2.geschlossen());

  for (const char* methode : {"PUT", "HEAD", "DELETE"}) {
    RohKlient k3(e.port());
    k3.senden(std::string(methode) + " /v1/hallo HTTP/1.1\r\nHost: x\r\n\r\n");
    k3.naechste_ohne_koerper();
    a = k3.antwort();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, 501) << methode;
    EXPECT_TRUE(k3.geschlossen());
  }
  RohKlient alt(e.port());
  alt.senden("GET /v1/hallo HTTP/1.0\r\n\r\n");
  a = alt.antwort();
  EXPECT_EQ(a->status, 200);
  EXPECT_TRUE(alt.geschlossen());
}

TEST_F(Empfang, AnUnusableOrTooLargeLengthIsRefusedBeforeAnyBodyByte) {
  auto& e = starte();
  struct Fall {
    std::string kopf;
    int code;
    const char* fehler;
  };
  const Fall faelle[] = {
      {"Transfer-Encoding: chunked\r\n", 400, "umschlag"},
      {"Content-Length: \r\n", 400, "umschlag"},
      {"Content-Length: 0000000000001\r\n", 400, "umschlag"},
      {"Content-Length: 12a\r\n", 400, "umschlag"},
      {"Content-Length: -1\r\n", 400, "umschlag"},
      {"Content-Length: 33554433\r\n", 413, "zu_gross"},
      {"Content-Length: 999999999999\r\n", 413, "zu_gross"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.kopf);
    RohKlient k(e.port());
    k.senden("POST /v1/notiz HTTP/1.1\r\nHost: x\r\n" + f.kopf + "Expect: 100-continue\r\n\r\n");
    const auto a = k.antwort();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, f.code);
    EXPECT_EQ(json(*a), (ordered_json{{"fehler", f.fehler}}));
    EXPECT_EQ(a->feld("Connection"), "close");
    EXPECT_TRUE(k.geschlossen());
  }
  // Oversized pairing bodies cost no pairing slot.
  for (int i = 0; i < 30; ++i) {
    RohKlient k(e.port());
    k.senden("POST /v1/koppeln HTTP/1.1\r\nContent-Length: 4097\r\n\r\n");
    const auto a = k.antwort();
    ASSERT_TRUE(a);
    ASSERT_EQ(a->status, 400);
  }
  EXPECT_EQ(e.koppeln_bremse().anzahl(), 0u);
  EXPECT_TRUE(e.ablage().liste().empty());
}

TEST_F(Empfang, APhonePairsAndDeliversANoteOverOneConnection) {
  std::vector<std::string> gekoppelt;
  std::vector<std::string> neu;
  auto& e = starte({.pc_name = "Büro-PC", .callback = [&](const ablage::Eintrag& x) { neu.push_back(x["notiz_id"]); },
                    .bei_gekoppelt = [&](const geraete::Geraet& g) {
                      gekoppelt.push_back(g.name);
                      throw std::runtime_error("Anzeige weg");
                    }});
  EXPECT_FALSE(e.sollte_lauschen());
  const auto [token, bis] = tokens->neu();
  EXPECT_TRUE(e.sollte_lauschen());
  const auto [body, k] = kopplung(token, {{"v", 1.0}, {"name", "\t Annas\tHandy  "}, {"system", "Android 14"}});
  RohKlient c(e.port());
  c.senden(post("/v1/koppeln", body));
  auto a = c.antwort();
  ASSERT_TRUE(a);
  ASSERT_EQ(a->status, 200) << a->koerper;
  const auto antwort = json(*a);
  std::vector<std::string> schluessel;
  for (const auto& [s, v] : antwort.items()) schluessel.push_back(s);
  EXPECT_EQ(schluessel, (std::vector<std::string>{"geraet_id", "pc_id", "pc_name", "beweis"}));
  EXPECT_EQ(antwort["pc_name"], "Büro-PC");
  EXPECT_NE(a->koerper.find("Büro-PC"), std::string::npos);
  const std::string id = antwort["geraet_id"];
  EXPECT_EQ(antwort["beweis"], b64u(schluessel::beweis(k, id)));
  ASSERT_TRUE(geraete->hole(id));
  EXPECT_EQ(geraete->hole(id)->name, "AnnasHandy");
  EXPECT_EQ(geraete->hole(id)->system, "android 14");
  EXPECT_EQ(geraete->hole(id)->k, k);
  // The phone has its answer before the receiver hears of the pairing.
  while (zeilen_mit("Handy-Empfang: bei_gekoppelt") == 0) std::this_thread::yield();
  EXPECT_EQ(gekoppelt, (std::vector<std::string>{"AnnasHandy"}));

  const std::string note_id = "3b241101-e2bb-4255-8caf-4136c566a962";
  const std::string umschlag = umschlag::baue(k, id, note_id, 1700000000000, 2500, "audio/mp4", "M4A-DATEN");
  c.senden(post("/v1/notiz", umschlag, "Expect: 100-continue\r\n"));
  a = c.antwort();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->status, 200);
  EXPECT_EQ(a->koerper, R"({"status":"angekommen","notiz_id":")" + note_id + "\"}");
  EXPECT_EQ(neu, (std::vector<std::string>{note_id}));
  EXPECT_EQ(e.ablage().finde(note_id)->at("geraet_name"), "AnnasHandy");

  // The token is spent.
  c.senden(post("/v1/koppeln", kopplung(token).first));
  a = c.antwort();
  EXPECT_EQ(a->status, 403);
  EXPECT_EQ(a->koerper, R"({"fehler":"token"})");
}

TEST_F(Empfang, InterimAnswerOnlyWhenTheBodyIsWanted) {
  auto& e = starte();
  RohKlient k(e.port());
  k.senden("POST /v1/notiz HTTP/1.1\r\nContent-Length: 10\r\nExpect: 100-continue\r\n\r\n");
  ASSERT_TRUE(k.bis("\r\n\r\n"));
  EXPECT_EQ(k.rest(), "HTTP/1.1 100 Continue\r\n\r\n");
  k.senden("QVN1xxxxxx");
  ASSERT_TRUE(k.bis("}"));
  EXPECT_NE(k.rest().find("HTTP/1.1 400 Bad Request\r\n"), std::string::npos);
}

TEST_F(Empfang, BadPairingBodiesLeaveTheTokenOpen) {
  auto& e = starte();
  const auto [token, bis] = tokens->neu();
  const std::string t = b64u(token);
  const std::string ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  const ordered_json faelle[] = {
      {{"v", true}},
      {{"v", "1"}},
      {{"v", 2}},
      {{"token", t + "="}},
      {{"token", t.substr(0, 10) + " " + t.substr(11)}},
      {{"token", t.substr(0, 21)}},
      {{"token", t + "A"}},
      // The last character of 16 bytes carries four zero bits; one set is
      // the same bytes in a non-canonical form.
      {{"token", t.substr(0, 21) + ALPHABET[ALPHABET.find(t[21]) + 1]}},
      {{"geraet_pub", b64u(std::string(32, '\0'))}},
      {{"geraet_pub", 5}},
      {{"name", "\t\n \x7f  "}},
      {{"name", 7}},
      {{"system", ""}},
  };
  RohKlient k(e.port());
  for (const auto& ueber : faelle) {
    SCOPED_TRACE(ueber.dump());
    k.senden(post("/v1/koppeln", kopplung(token, ueber).first));
    const auto a = k.antwort();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, 400);
    EXPECT_EQ(a->koerper, R"({"fehler":"anfrage"})");
  }
  for (const std::string roh : {"[]", "{", "\xff"}) {
    k.senden(post("/v1/koppeln", roh));
    EXPECT_EQ(k.antwort()->status, 400);
  }
  // v missing altogether.
  auto ohne_v = json_text::parse(kopplung(token).first);
  ohne_v.erase("v");
  k.senden(post("/v1/koppeln", json_text::dump(ohne_v)));
  EXPECT_EQ(k.antwort()->status, 400);

  EXPECT_EQ(tokens->anzahl_offen(), 1u);
  k.senden(post("/v1/koppeln", kopplung(token, {{"name", std::string(100, 'n')}}).first));
  const auto a = k.antwort();
  ASSERT_EQ(a->status, 200);
  EXPECT_EQ(geraete->hole(json(*a)["geraet_id"])->name, std::string(80, 'n'));
  k.senden(post("/v1/koppeln", kopplung(std::string(16, '\x01')).first));
  EXPECT_EQ(k.antwort()->status, 403);
}

TEST_F(Empfang, TheTwentyFirstPairingAttemptInTheWindowIsRefused) {
  auto& e = starte();
  for (int i = 0; i < 20; ++i) {
    RohKlient k(e.port());
    k.senden(post("/v1/koppeln", "{}"));
    ASSERT_EQ(k.antwort()->status, 400);
  }
  RohKlient k(e.port());
  k.senden(post("/v1/koppeln", "{}"));
  const auto a = k.antwort();
  EXPECT_EQ(a->status, 429);
  EXPECT_EQ(a->koerper, R"({"fehler":"zu_viele"})");
  EXPECT_TRUE(k.geschlossen());
  jetzt += 600;
  const auto [token, bis] = tokens->neu();
  RohKlient k2(e.port());
  k2.senden(post("/v1/koppeln", kopplung(token).first));
  EXPECT_EQ(k2.antwort()->status, 200);
}

TEST_F(Empfang, AFullDeviceListGives500AndSpendsTheToken) {
  for (std::size_t i = 0; i < geraete::MAX_GERAETE; ++i) geraete->fuege_hinzu("p", "x", std::string(32, 'k'));
  auto& e = starte();
  const auto [token, bis] = tokens->neu();
  RohKlient k(e.port());
  k.senden(post("/v1/koppeln", kopplung(token).first));
  const auto a = k.antwort();
  EXPECT_EQ(a->status, 500);
  EXPECT_EQ(a->koerper, R"({"fehler":"intern"})");
  EXPECT_EQ(tokens->anzahl_offen(), 0u);
  EXPECT_EQ(zeilen_mit("Handy-Empfang: Kopplung nicht speicherbar"), 1u);
}

TEST_F(Empfang, AStalledShortOrCutBodyStoresNothing) {
  auto& e = starte({.zeitlimit = std::chrono::milliseconds(300)});
  {
    RohKlient k(e.port());
    k.senden("POST /v1/koppeln HTTP/1.1\r\nContent-Length: 100\r\n\r\n" + std::string(50, '{'));
    const auto a = k.antwort();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, 400);
    EXPECT_EQ(a->koerper, R"({"fehler":"anfrage"})");
    EXPECT_TRUE(k.geschlossen());
  }
  {
    RohKlient k(e.port());
    k.senden("POST /v1/notiz HTTP/1.1\r\nContent-Length: 100\r\n\r\nQVN1");
    k.halb_schliessen();
    const auto a = k.antwort();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, 400);
  }
  {
    // A reset in the middle of the body.
    RohKlient k(e.port());
    k.senden("POST /v1/notiz HTTP/1.1\r\nContent-Length: 100\r\n\r\nQVN1");
  }
  EXPECT_TRUE(e.ablage().liste().empty());
  EXPECT_FALSE(fs::exists(e.ablage().ton()));
}

TEST_F(Empfang, ABodyTricklingInPastTheRequestDeadlineIsRefused) {
  auto& e = starte({.zeitlimit = std::chrono::milliseconds(60000), .anfrage_frist = std::chrono::milliseconds(400)});
  RohKlient k(e.port());
  k.senden("POST /v1/notiz HTTP/1.1\r\nContent-Length: 1000\r\n\r\n");
  std::atomic<bool> fertig{false};
  std::thread tropf([&] {
    for (int i = 0; i < 1000 && !fertig; ++i) {
      k.senden("x");
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  const auto a = k.antwort();
  fertig = true;
  tropf.join();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->status, 400);
}

TEST_F(Empfang, BodiesBeyondTheBudgetAreAskedToComeAgain) {
  auto& e = starte({.koerper_budget = 100});
  auto erster = std::make_unique<RohKlient>(e.port());
  erster->senden("POST /v1/notiz HTTP/1.1\r\nContent-Length: 80\r\n\r\nQVN1");
  while (e.koerper_im_flug() != 80) std::this_thread::yield();
  RohKlient zweiter(e.port());
  zweiter.senden("POST /v1/notiz HTTP/1.1\r\nContent-Length: 80\r\n\r\n");
  const auto a = zweiter.antwort();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->status, 429);
  EXPECT_EQ(a->feld("Connection"), "close");
  erster.reset();
  while (e.koerper_im_flug() != 0) std::this_thread::yield();
  RohKlient dritter(e.port());
  dritter.senden(post("/v1/notiz", std::string(80, 'y')));
  EXPECT_EQ(dritter.antwort()->status, 400);
}

TEST_F(Empfang, ATakenPortFallsBackAndAFreedOneIsWaitedFor) {
  Fremd fremd;
  std::vector<std::pair<int, int>> wechsel;
  auto& e = starte({.port = fremd.port,
                    .bei_portwechsel = [&](int w, int n) { wechsel.emplace_back(w, n); },
                    .port_geduld = 0});
  const int neu = e.port();
  EXPECT_NE(neu, fremd.port);
  EXPECT_TRUE(e.port_gewechselt());
  EXPECT_EQ(zeilen_mit("Handy-Empfang: Port " + std::to_string(fremd.port) + " nicht nutzbar"), 1u);
  e.stop();
  e.stop();
  EXPECT_FALSE(e.laeuft());
  EXPECT_EQ(e.start(), neu);
  EXPECT_EQ(e.start(), neu);
  EXPECT_EQ(wechsel, (std::vector<std::pair<int, int>>{{fremd.port, neu}, {neu, neu}}));

  // The previous instance lets go of the port within the patience.
  Fremd noch(0);
  const int gewuenscht = noch.port;
  std::thread spaeter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    noch.freigeben();
  });
  HandyEmpfang zweiter(work(), pc, *geraete, *tokens, {.port = gewuenscht, .port_geduld = 60});
  EXPECT_EQ(zweiter.start(), gewuenscht);
  spaeter.join();
  EXPECT_FALSE(zweiter.port_gewechselt());
}

TEST_F(Empfang, ARestartKeepsItsPortWhileTheLastConnectionsLinger) {
  auto& e = starte({.port_geduld = 0});
  const int port = e.port();
  for (int i = 0; i < 3; ++i) {
    RohKlient k(port);
    k.senden("GET /v1/hallo HTTP/1.1\r\nConnection: close\r\n\r\n");
    ASSERT_EQ(k.antwort()->status, 200);
    // The server closed first, so its side lingers in TIME_WAIT.
    ASSERT_TRUE(k.geschlossen());
  }
  e.stop();
  EXPECT_EQ(e.start(), port);
  EXPECT_FALSE(e.port_gewechselt());
}

}  // namespace
}  // namespace quorvel::handy::empfang
