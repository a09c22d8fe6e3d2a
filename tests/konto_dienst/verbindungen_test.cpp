#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "dienst_fixture.h"

namespace quorvel::konto::testing {
namespace {

using namespace std::chrono_literals;

// A raw TCP connection to the service from a loopback address of its own
// (the whole of 127/8 is this machine), so tests can be many clients.
class Roh {
 public:
  Roh(const std::string& von, int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, von.c_str(), &a.sin_addr);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
    sockaddr_in ziel{};
    ziel.sin_family = AF_INET;
    ziel.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &ziel.sin_addr);
    verbunden_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&ziel), sizeof ziel) == 0;
  }
  ~Roh() { ::close(fd_); }
  Roh(const Roh&) = delete;
  Roh& operator=(const Roh&) = delete;

  bool verbunden() const { return verbunden_; }
  void senden(const std::string& text) { (void)!::send(fd_, text.data(), text.size(), MSG_NOSIGNAL); }
  // The service closed the connection (or reset it); nothing came before.
  bool geschlossen() const {
    char c;
    const ssize_t n = ::recv(fd_, &c, 1, MSG_DONTWAIT | MSG_PEEK);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
  }
  // What has come so far, without waiting.
  std::string lesen() {
    std::string text;
    char puffer[4096];
    for (ssize_t n; (n = ::recv(fd_, puffer, sizeof puffer, MSG_DONTWAIT)) > 0;) text.append(puffer, static_cast<size_t>(n));
    return text;
  }
  bool antwort_da() const {
    char c;
    return ::recv(fd_, &c, 1, MSG_DONTWAIT | MSG_PEEK) > 0;
  }

 private:
  int fd_ = -1;
  bool verbunden_ = false;
};

// Waits until `erfuellt` holds; bounded well above anything a loaded
// machine needs, so a service that never gets there fails instead of
// hanging.
bool bis(const std::function<bool()>& erfuellt) {
  const auto ende = std::chrono::steady_clock::now() + 60s;
  while (!erfuellt()) {
    if (std::chrono::steady_clock::now() > ende) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

const std::string KOPF_ANFANG = "POST /login HTTP/1.1\r\nHost: konto\r\nContent-Type: application/json\r\n";

class Verbindungen : public DienstTest {
 protected:
  void einstellen(Einstellungen& e) override { e.kopf_frist_ms = kopf_frist_ms; }
  int port() const { return dienst_->port(); }

  int64_t kopf_frist_ms = 120'000;
};

// The flood of slow request heads from many addresses: each connection
// sends a header line now and then and never ends its head. Ordinary
// requests are answered all the same, while the flood still holds its
// connections.
TEST_F(Verbindungen, AFloodOfSlowHeadsStarvesNoOrdinaryRequest) {
  std::vector<std::unique_ptr<Roh>> flut;
  for (int i = 0; i < 300; ++i) {
    flut.push_back(std::make_unique<Roh>("127.0.0." + std::to_string(2 + i / 30), port()));
    ASSERT_TRUE(flut.back()->verbunden()) << i;
    flut.back()->senden(KOPF_ANFANG);
  }
  std::atomic<bool> ende{false};
  std::jthread zeilen([&] {
    for (int n = 0; !ende; ++n) {
      for (auto& r : flut) r->senden("X-Zeile-" + std::to_string(n) + ": 1\r\n");
      for (int i = 0; i < 10 && !ende; ++i) std::this_thread::sleep_for(50ms);
    }
  });
  for (int i = 0; i < 5; ++i) {
    httplib::Client c(dienst_->basis());
    c.set_connection_timeout(30s);
    c.set_read_timeout(30s);
    auto res = c.Post("/login", R"({"email": "nobody@example.org", "password": "falsch-falsch"})", "application/json");
    ASSERT_TRUE(res) << "ordinary request " << i << " got no answer";
    EXPECT_EQ(res->status, 401);
  }
  ende = true;
  zeilen.join();
  int offen = 0;
  for (const auto& r : flut) offen += !r->geschlossen() && !r->antwort_da();
  EXPECT_EQ(offen, 300) << "the flood's connections were let go, so the test showed nothing";
}

// However slowly the bytes come, the head has its deadline.
TEST_F(Verbindungen, AHeadThatNeverEndsIsCutOffAtItsDeadline) {
  dienst_.reset();
  kopf_frist_ms = 300;
  starten();
  Roh langsam("127.0.0.2", port());
  ASSERT_TRUE(langsam.verbunden());
  langsam.senden(KOPF_ANFANG);
  std::atomic<bool> ende{false};
  std::jthread zeilen([&] {
    for (int n = 0; !ende; ++n) {
      langsam.senden("X-Zeile-" + std::to_string(n) + ": 1\r\n");
      std::this_thread::sleep_for(50ms);
    }
  });
  EXPECT_TRUE(bis([&] { return langsam.geschlossen(); }));
  ende = true;
}

// One address holds only so many connections; the rest are closed at once
// and other clients are served.
TEST_F(Verbindungen, ConnectionsBeyondTheCapOfOneAddressAreClosed) {
  std::vector<std::unique_ptr<Roh>> viele;
  for (int i = 0; i < 40; ++i) {
    viele.push_back(std::make_unique<Roh>("127.0.0.3", port()));
    ASSERT_TRUE(viele.back()->verbunden());
  }
  const auto geschlossene = [&] {
    int n = 0;
    for (const auto& r : viele) n += r->geschlossen();
    return n;
  };
  EXPECT_TRUE(bis([&] { return geschlossene() >= 8; }));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(geschlossene(), 8);
  EXPECT_EQ(post("/login", {{"email", "nobody@example.org"}, {"password", "falsch-falsch"}}).status, 401);
  // Connections let go free their places, once the service saw them end.
  viele.clear();
  EXPECT_TRUE(bis([&] {
    Roh danach("127.0.0.3", port());
    danach.senden("GET /legal/agb-x.html HTTP/1.1\r\nHost: konto\r\n\r\n");
    bool beantwortet = false;
    bis([&] { return (beantwortet = danach.antwort_da()) || danach.geschlossen(); });
    return beantwortet;
  }));
}

// Kept-alive connections between their requests wait without a worker, and
// a client that sends its next request on the same connection is served.
TEST_F(Verbindungen, KeptAliveConnectionsServeRequestAfterRequest) {
  httplib::Client c(dienst_->basis());
  c.set_keep_alive(true);
  for (int i = 0; i < 3; ++i) {
    auto res = c.Post("/login", R"({"email": "nobody@example.org", "password": "falsch-falsch"})", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401);
  }
  Roh zwei("127.0.0.4", port());
  // Two requests in one write: both are answered, in order.
  zwei.senden("GET /legal/agb-x.html HTTP/1.1\r\nHost: konto\r\n\r\nGET /legal/agb-y.html HTTP/1.1\r\nHost: konto\r\n\r\n");
  std::string alles;
  const auto antworten = [&] {
    size_t n = 0;
    for (auto stelle = alles.find("HTTP/1.1 404"); stelle != std::string::npos; stelle = alles.find("HTTP/1.1 404", stelle + 1))
      ++n;
    return n;
  };
  EXPECT_TRUE(bis([&] {
    alles += zwei.lesen();
    return antworten() >= 2;
  })) << alles;
  EXPECT_FALSE(zwei.geschlossen());
}

}  // namespace
}  // namespace quorvel::konto::testing
