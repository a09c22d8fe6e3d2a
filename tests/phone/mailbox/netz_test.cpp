#include "phone/mailbox/netz.h"

#include <gtest/gtest.h>

#include <atomic>

#include "roh_server.h"

namespace quorvel::handy::briefkasten::netz {
namespace {
using testing::RohServer;
using namespace std::chrono_literals;

std::string meldung(const std::function<void()>& f) {
  try {
    f();
  } catch (const BriefkastenFehler& e) {
    return e.what();
  }
  return "<keine Ausnahme>";
}

TEST(Anfrage, OnlyHttpsOrPlainHttpToTheLoopbackHost) {
  const struct {
    const char* url;
    bool erlaubt;
  } faelle[] = {
      {"https://cloud.example/remote.php", true},   {"HTTPS://cloud.example", true},
      {"http://127.0.0.1/x", true},                 {"http://127.0.0.1:8080/x?y", true},
      {"http://LocalHost:9/", true},                {"http://[::1]:8080/p", true},
      {"http://user:pw@localhost/", true},          {"http://192.168.1.2/", false},
      {"http://127.0.0.2/", false},                 {"http://localhost.example/", false},
      {"http://evil@example.com:80@127.0.0.1/", true}, {"https:///pfad", false},
      {"https:cloud.example", false},               {"ftp://cloud.example/", false},
      {"file:///etc/passwd", false},                {"http://[::1/", false},
      {"https://cloud.example/ x", false},          {"", false},
  };
  for (const auto& f : faelle) {
    if (f.erlaubt) {
      EXPECT_EQ(url_pruefen(f.url), f.url);
    } else {
      EXPECT_EQ(meldung([&] { url_pruefen(f.url); }), "Adresse nicht erlaubt (nur https)") << f.url;
    }
  }
}

TEST(Anfrage, StatusesAndRedirectsComeBackAsTheyAre) {
  RohServer ziel([](const std::string&, const RohServer::Sender& s) { s.schreibe(RohServer::antwort(200, "geheim")); });
  RohServer server([&](const std::string& anfrage, const RohServer::Sender& s) {
    if (anfrage.starts_with("GET /weiter")) {
      s.schreibe(RohServer::antwort(302, "weg", "Location: " + ziel.url("/") + "\r\n"));
    } else if (anfrage.starts_with("GET /doppelt")) {
      s.schreibe(RohServer::antwort(200, "", "Content-Type: a\r\ncontent-type: b\r\nX-Eins: 1\r\n"));
    } else {
      s.schreibe(RohServer::antwort(anfrage.starts_with("DELETE") ? 404 : 500, "fehlt"));
    }
  });
  const Antwort umleitung = anfrage("GET", server.url("/weiter"), {.header = {{{"Authorization", "Bearer t"}}}});
  EXPECT_EQ(umleitung.status, 302);
  EXPECT_EQ(umleitung.kopf.at("location"), ziel.url("/"));
  EXPECT_EQ(umleitung.koerper, "weg");
  EXPECT_TRUE(ziel.anfragen().empty());

  const Antwort doppelt = anfrage("GET", server.url("/doppelt"));
  EXPECT_EQ(doppelt.kopf.at("content-type"), "b");
  EXPECT_EQ(doppelt.kopf.at("x-eins"), "1");
  EXPECT_EQ(anfrage("DELETE", server.url("/a")).status, 404);
  const Antwort fehler = anfrage("PROPFIND", server.url("/a"));
  EXPECT_EQ(fehler.status, 500);
  EXPECT_EQ(fehler.koerper, "fehlt");
  EXPECT_TRUE(server.anfragen().back().starts_with("PROPFIND /a HTTP/1.1\r\n"));
}

TEST(Anfrage, SendsOnlyTheCallersHeadersAndTheBodyAsGiven) {
  RohServer server([](const std::string&, const RohServer::Sender& s) { s.schreibe(RohServer::antwort(201, "")); });
  anfrage("POST", server.url("/a"), {.daten = std::string(2000, 'x')});
  anfrage("PUT", server.url("/b"), {.header = {{{"Content-Type", "application/octet-stream"}}}, .daten = ""});
  anfrage("GET", server.url("/c"));
  const auto a = server.anfragen();
  ASSERT_EQ(a.size(), 3u);
  for (const std::string& r : a) {
    const std::string kopf = r.substr(0, r.find("\r\n\r\n"));
    EXPECT_EQ(kopf.find("Accept:"), std::string::npos) << kopf;
    EXPECT_EQ(kopf.find("Expect:"), std::string::npos) << kopf;
    EXPECT_EQ(kopf.find("Authorization"), std::string::npos) << kopf;
  }
  EXPECT_EQ(a[0].find("Content-Type"), std::string::npos) << a[0];
  EXPECT_NE(a[0].find("Content-Length: 2000\r\n"), std::string::npos);
  EXPECT_EQ(a[0].substr(a[0].find("\r\n\r\n") + 4), std::string(2000, 'x'));
  EXPECT_NE(a[1].find("Content-Type: application/octet-stream\r\n"), std::string::npos);
  EXPECT_NE(a[1].find("Content-Length: 0\r\n"), std::string::npos);
  EXPECT_EQ(a[2].find("Content-Length"), std::string::npos);
}

TEST(Anfrage, APutOrDeleteWithoutABodyStatesItsEmptyLength) {
  RohServer server([](const std::string&, const RohServer::Sender& s) { s.schreibe(RohServer::antwort(200, "")); });
  for (const char* methode : {"PUT", "DELETE", "PATCH"}) anfrage(methode, server.url("/x"));
  anfrage("PROPFIND", server.url("/y"));
  const auto a = server.anfragen();
  ASSERT_EQ(a.size(), 4u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NE(a[i].find("Content-Length: 0\r\n"), std::string::npos) << a[i];
  EXPECT_EQ(a[3].find("Content-Length"), std::string::npos) << a[3];
}

TEST(Anfrage, TheBodyCapIsExact) {
  RohServer server([](const std::string& anfrage, const RohServer::Sender& s) {
    const std::size_t n = std::stoul(anfrage.substr(5, anfrage.find(' ', 5) - 5));
    s.schreibe(RohServer::antwort(200, std::string(n, 'b')));
  });
  EXPECT_EQ(anfrage("GET", server.url("/1000"), {.max_bytes = 1000}).koerper.size(), 1000u);
  EXPECT_EQ(meldung([&] { anfrage("GET", server.url("/1001"), {.max_bytes = 1000}); }), "Antwort zu gross");
  EXPECT_EQ(anfrage("GET", server.url("/0"), {.max_bytes = 0}).koerper, "");
  EXPECT_EQ(meldung([&] { anfrage("GET", server.url("/1"), {.max_bytes = 0}); }), "Antwort zu gross");
}

TEST(Anfrage, SilenceEndsTheRequestButASlowTrickleDoesNot) {
  RohServer server([](const std::string& anfrage, const RohServer::Sender& s) {
    if (anfrage.starts_with("GET /still")) {
      s.schreibe("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nab");
      s.schweigen();
      return;
    }
    // Longer in all than the time limit, each gap well within it.
    s.schreibe("HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\n");
    for (char c : std::string("tropfend")) {
      s.pause(400ms);
      s.schreibe(std::string(1, c));
    }
  });
  try {
    anfrage("GET", server.url("/still"), {.timeout = 2.0});
    FAIL();
  } catch (const NetzFehler& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Netz: ", 0), 0u);
    EXPECT_EQ(std::string(e.what()).find("127.0.0.1"), std::string::npos);
  }
  EXPECT_EQ(anfrage("GET", server.url("/tropf"), {.timeout = 2.0}).koerper, "tropfend");
}

TEST(Anfrage, NoConnectionAndAStopRequestAreNetworkFailures) {
  int frei = 0;
  {
    RohServer weg([](const std::string&, const RohServer::Sender&) {});
    frei = weg.port();
  }
  EXPECT_EQ(meldung([&] { anfrage("GET", "http://127.0.0.1:" + std::to_string(frei) + "/"); }), "Netz: verbindung");

  std::atomic<bool> stopp{false};
  RohServer haengt([&](const std::string&, const RohServer::Sender& s) {
    stopp = true;
    s.schweigen();
  });
  EXPECT_THROW(anfrage("GET", haengt.url("/"), {.abbrechen = [&] { return stopp.load(); }}), NetzFehler);
}

}  // namespace
}  // namespace quorvel::handy::briefkasten::netz
