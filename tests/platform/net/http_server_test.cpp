#include "platform/net/http_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "roh_klient.h"

namespace quorvel::platform::net {
namespace {

// Answers the path as its body; "/lesen" reads the announced body first,
// "/strom" streams three parts until the close, as an HTTP/1.0 answer does.
void echo(const Anfrage& a, Verbindung& v) {
  if (a.pfad() == "/lesen") v.lesen_genau(std::stoul(a.feld("Content-Length").value_or("0")));
  if (a.pfad() == "/strom") {
    v.schliessen_danach();
    v.schreiben("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n");
    for (const char* teil : {"eins ", "zwei ", "drei"}) v.schreiben(teil);
    return;
  }
  const std::string body = a.pfad() + "?" + a.abfrage();
  antworten(v, a.version, 200, {{"Content-Length", std::to_string(body.size())}}, body);
}

class HttpServerTest : public ::testing::Test {
 protected:
  void starten(ServerOptionen o = {}, Handler h = echo) {
    server_ = std::make_unique<HttpServer>(o, h);
    server_->starten();
  }
  std::unique_ptr<HttpServer> server_;
};

TEST_F(HttpServerTest, EinsEinsHaeltDieVerbindungEinsNullSchliesst) {
  starten();
  testing::RohKlient k(server_->port());
  k.senden("GET /a?x=1 HTTP/1.1\r\nHost: h\r\n\r\nGET http://h/b HTTP/1.1\r\n\r\n");
  EXPECT_EQ(k.antwort()->koerper, "/a?x=1");
  EXPECT_EQ(k.antwort()->koerper, "/b?");
  k.senden("POST /lesen HTTP/1.1\r\nContent-Length: 3\r\n\r\nabcGET /c HTTP/1.1\r\n\r\n");
  EXPECT_EQ(k.antwort()->koerper, "/lesen?");
  EXPECT_EQ(k.antwort()->koerper, "/c?");
  k.senden("GET /d HTTP/1.0\r\n\r\n");
  EXPECT_EQ(k.antwort()->koerper, "/d?");
  EXPECT_TRUE(k.geschlossen());
}

TEST_F(HttpServerTest, UngelesenerKoerperBeendetDieVerbindung) {
  starten();
  testing::RohKlient k(server_->port());
  // The body would otherwise be read as the next request.
  k.senden("POST /x HTTP/1.1\r\nContent-Length: 22\r\n\r\nGET /falsch HTTP/1.1\r\n\r\n");
  EXPECT_EQ(k.antwort()->koerper, "/x?");
  EXPECT_TRUE(k.geschlossen());
}

TEST_F(HttpServerTest, StromBisZumSchluss) {
  starten();
  testing::RohKlient k(server_->port());
  k.senden("POST /strom HTTP/1.0\r\n\r\n");
  auto a = k.antwort();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->koerper, "eins zwei drei");
}

TEST_F(HttpServerTest, KaputteAnfragenBeantwortetDerServer) {
  ServerOptionen o;
  o.max_kopf_bytes = 1024;
  starten(o);
  struct Fall {
    std::string bytes;
    int status;
  };
  for (const auto& f : {Fall{"BREW /x HTTP/1.1\r\n\r\n", 501}, Fall{"GET /x HTTP/2\r\n\r\n", 400},
                        Fall{"GET /x HTTP/1.1\r\nKaputt\r\n\r\n", 400},
                        Fall{"GET /x HTTP/1.1\r\nX: " + std::string(2000, 'a') + "\r\n\r\n", 431}}) {
    testing::RohKlient k(server_->port());
    k.senden(f.bytes);
    auto a = k.antwort();
    ASSERT_TRUE(a) << f.bytes.substr(0, 20);
    EXPECT_EQ(a->status, f.status);
    EXPECT_TRUE(k.geschlossen());
  }
}

TEST_F(HttpServerTest, VerbindungenSindBegrenztUndStoppenSchliesstSie) {
  std::mutex m;
  std::condition_variable cv;
  int drin = 0;
  ServerOptionen o;
  o.max_verbindungen = 1;
  starten(o, [&](const Anfrage& a, Verbindung& v) {
    {
      std::lock_guard lock(m);
      ++drin;
      cv.notify_all();
    }
    echo(a, v);
  });
  testing::RohKlient erste(server_->port());
  erste.senden("GET /a HTTP/1.1\r\n\r\n");
  ASSERT_TRUE(erste.antwort());
  testing::RohKlient zweite(server_->port());
  zweite.senden("GET /b HTTP/1.1\r\n\r\n");
  EXPECT_FALSE(zweite.antwort());
  // The first connection idles in keep-alive; stopping ends it.
  server_->stoppen();
  EXPECT_TRUE(erste.geschlossen());
  EXPECT_EQ(server_->offene_verbindungen(), 0u);
  std::lock_guard lock(m);
  EXPECT_EQ(drin, 1);
}

}  // namespace
}  // namespace quorvel::platform::net
