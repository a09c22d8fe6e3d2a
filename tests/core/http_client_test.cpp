#include "core/http_client.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace quorvel::http {
namespace {

// A loopback server of its own port; a held path answers only once the test
// lets it go.
class Loopback {
 public:
  Loopback() {
    server_.Get("/kopf", [](const httplib::Request& req, httplib::Response& res) {
      res.set_header("Retry-After", "120");
      res.set_header("X-Echo", req.get_header_value("X-Probe"));
      res.set_content("{}", "application/json");
    });
    server_.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.status = 201;
      res.set_content(req.body, req.get_header_value("Content-Type"));
    });
    server_.Get("/weiter", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "/kopf");
    });
    server_.Get("/halt", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(m_);
      angekommen_ = true;
      cv_.notify_all();
      cv_.wait(lock, [this] { return frei_; });
      res.set_content("{}", "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~Loopback() {
    loslassen();
    while (!server_.is_running()) std::this_thread::yield();
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& pfad) const { return "http://127.0.0.1:" + std::to_string(port_) + pfad; }
  void warte_auf_halt() {
    std::unique_lock lock(m_);
    cv_.wait(lock, [this] { return angekommen_; });
  }
  void loslassen() {
    std::lock_guard lock(m_);
    frei_ = true;
    cv_.notify_all();
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex m_;
  std::condition_variable cv_;
  bool angekommen_ = false;
  bool frei_ = false;
};

TEST(HttpClient, SendsRequestHeadersAndReturnsAnswerHeaders) {
  Loopback server;
  Anfrage anfrage;
  anfrage.url = server.url("/kopf");
  anfrage.kopf = {{"X-Probe", "abc"}};
  const Antwort a = senden(anfrage);
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.kopfwert("retry-after"), "120");
  EXPECT_EQ(a.kopfwert("X-ECHO"), "abc");
  EXPECT_EQ(a.kopfwert("X-Missing"), std::nullopt);
}

TEST(HttpClient, PostsTheBodyAndAnEmptyPost) {
  Loopback server;
  Anfrage anfrage;
  anfrage.methode = "POST";
  anfrage.url = server.url("/echo");
  anfrage.kopf = {{"Content-Type", "application/json"}};
  anfrage.body = R"({"a": 1})";
  Antwort a = senden(anfrage);
  EXPECT_EQ(a.status, 201);
  EXPECT_EQ(a.body, R"({"a": 1})");
  anfrage.body.reset();
  a = senden(anfrage);
  EXPECT_EQ(a.status, 201);
  EXPECT_EQ(a.body, "");
}

TEST(HttpClient, RedirectComesBackAsItsStatus) {
  Loopback server;
  const Antwort a = get(server.url("/weiter"), 5.0);
  EXPECT_EQ(a.status, 302);
  EXPECT_EQ(a.kopfwert("Location"), "/kopf");
}

TEST(HttpClient, StalledAnswerEndsAsTimeoutOnAnEstablishedConnection) {
  Loopback server;
  Anfrage anfrage;
  anfrage.url = server.url("/halt");
  anfrage.frist_s = 0.2;
  anfrage.gesamt_s = 60.0;
  EXPECT_THROW(senden(anfrage), Zeitueberschreitung);
}

TEST(HttpClient, UnreachableServerIsAConnectionFailure) {
  // A port bound but not listening refuses connections, and no other test
  // can take it meanwhile.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse), 0);
  socklen_t laenge = sizeof adresse;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&adresse), &laenge);
  const int port = ntohs(adresse.sin_port);
  EXPECT_THROW(get("http://127.0.0.1:" + std::to_string(port) + "/", 5.0), Verbindungsfehler);
  ::close(fd);
}

TEST(HttpClient, QuitAbortsARunningTransferAndLaterOnes) {
  Loopback server;
  std::exception_ptr fehler;
  std::thread t([&] {
    try {
      get(server.url("/halt"), 60.0);
    } catch (...) {
      fehler = std::current_exception();
    }
  });
  server.warte_auf_halt();
  beim_beenden_abbrechen();
  t.join();
  EXPECT_THROW(std::rethrow_exception(fehler), Abgebrochen);
  EXPECT_THROW(get(server.url("/kopf"), 5.0), Abgebrochen);
  beenden_zuruecknehmen();
  EXPECT_EQ(get(server.url("/kopf"), 5.0).status, 200);
}

}  // namespace
}  // namespace quorvel::http
