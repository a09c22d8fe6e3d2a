#include "sessions/sitzung_kind/aufnehmer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>

#include "data_folders.h"
#include "platform/clock.h"
#include "sessions/sitzung_kind/protokoll.h"
#include "sessions/sitzung_kind/start.h"
#include "test_files.h"

namespace quorvel::sitzung_kind {
namespace {
namespace fs = std::filesystem;
using nlohmann::ordered_json;

struct Still : sitzung::Quelle {
  void start() override {}
  void stop() override {}
};

int verbinde(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  return fd;
}

void sende(int fd, const ordered_json& z) {
  const std::string s = zeile(z);
  ASSERT_EQ(::send(fd, s.data(), s.size(), MSG_NOSIGNAL), static_cast<ssize_t>(s.size()));
}

// The next line whose "ev" is `ev`, skipping pulses; null at the end.
ordered_json bis(ZeilenLeser& l, const std::string& ev) {
  for (;;) {
    const auto z = l.naechste(120.0);
    if (!z) return nullptr;
    const auto g = deute(*z);
    if (g.art == Gelesen::Art::Objekt && g.objekt.value("ev", "") == ev) return g.objekt;
  }
}

class Aufnehmer : public ::testing::Test {
 protected:
  fs::path basis = testing::fresh_directory("kind");
  fs::path ordner = basis / "00112233445566778899aabbccddeeff";
  const std::string kennung = "0123456789abcdef0123456789abcdef";
  int lauscher = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int port = 0;
  std::map<std::string, bool> scheitert;

  void SetUp() override {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    ASSERT_EQ(::bind(lauscher, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(lauscher, 4), 0);
    ::getsockname(lauscher, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
  }
  void TearDown() override { ::close(lauscher); }

  sitzung::SitzungOptionen vorgabe() {
    sitzung::SitzungOptionen o;
    o.uhr = std::make_shared<platform::VirtualClock>();
    o.jetzt = [] { return std::int64_t{0}; };
    o.wach = [](bool) { return true; };
    for (const char* spur : {"mikro", "desktop"}) {
      auto& f = std::string(spur) == "mikro" ? o.mikro_fabrik : o.desktop_fabrik;
      f = [this, spur](std::function<void(std::span<const float>)>, std::int64_t) -> std::unique_ptr<sitzung::Quelle> {
        if (scheitert[spur]) throw std::runtime_error("kein Gerät");
        return std::make_unique<Still>();
      };
    }
    return o;
  }
  std::future<int> kind(std::vector<std::string> argv) {
    return std::async(std::launch::async, [this, argv] { return kind_main(argv, vorgabe()); });
  }
  std::vector<std::string> argv() { return {"--sitzung-kind", "lauf", std::to_string(port), kennung}; }
};

TEST_F(Aufnehmer, WrongCallsEndAtOnce) {
  for (const auto& a : std::vector<std::vector<std::string>>{
           {"--sitzung-kind", "lauf", std::to_string(port)}, {"--sitzung-kind", "Lauf", "1", "x"}, {"lauf", "kein", "x"}}) {
    EXPECT_EQ(kind_main(a, vorgabe()), 2);
  }
}

TEST_F(Aufnehmer, ARecordingIsPublishedTakenOverAndStopped) {
  auto k = kind(argv());
  const int app = ::accept4(lauscher, nullptr, nullptr, SOCK_CLOEXEC);
  ZeilenLeser l(app, ZEILE_MAX);
  const auto hallo = bis(l, "hallo");
  EXPECT_EQ(hallo["kennung"], kennung);
  sende(app, {{"cmd", "start"}, {"parameter", {{"ordner", ordner.string()}, {"owner", "konto"}, {"quelle", "mikro"}}}});
  const auto offen = bis(l, "offen");
  EXPECT_EQ(offen["stand"]["zustand"], "laeuft");
  const auto anschluss = lies_anschluss(ordner);
  ASSERT_TRUE(anschluss);
  EXPECT_EQ(anschluss->kennung, kennung);
  EXPECT_EQ(anschluss->pid, ::getpid());
  EXPECT_FALSE(fs::exists(ordner / "aufnahme.json.teil"));
  EXPECT_NE(testing::read_file(ordner / PROTOKOLL).find(" INFO sitzung_kind: Aufnahmeprozess "), std::string::npos);

  // a newcomer with the wrong identifier is closed unanswered
  const int fremd = verbinde(anschluss->port);
  sende(fremd, {{"cmd", "hallo"}, {"kennung", "falsch"}});
  ZeilenLeser lf(fremd, ZEILE_MAX);
  EXPECT_EQ(lf.naechste(120.0), std::nullopt);
  ::close(fremd);
  EXPECT_FALSE(bis(l, "puls").is_null());  // the current application still hears the child

  // the application goes; a new one takes over with the identifier
  ::close(app);
  const int neu = verbinde(anschluss->port);
  sende(neu, {{"cmd", "hallo"}, {"kennung", kennung}});
  ZeilenLeser ln(neu, ZEILE_MAX);
  const auto wieder = bis(ln, "hallo");
  EXPECT_EQ(wieder["stand"]["zustand"], "laeuft");
  sende(neu, {{"cmd", "stop"}, {"id", 7}});
  const auto antwort = bis(ln, "antwort");
  EXPECT_EQ(antwort["id"], 7);
  EXPECT_EQ(antwort["wert"]["zustand"], "aufgenommen");
  const auto ende = bis(ln, "ende");
  EXPECT_EQ(ende["angaben"]["zustand"], "aufgenommen");
  EXPECT_EQ(k.get(), 0);
  EXPECT_FALSE(fs::exists(ordner / ANSCHLUSS));
  ::close(neu);
}

TEST_F(Aufnehmer, StartFailuresAreToldAndNothingIsPublished) {
  struct Fall {
    const char* name;
    ordered_json parameter;
    int code;
    std::string spur;
  } faelle[] = {
      {"ohne owner", {{"ordner", ordner.string()}, {"owner", ""}}, 2, ""},
      {"mikro fehlt", {{"ordner", ordner.string()}, {"owner", "konto"}}, 3, "mikro"},
  };
  scheitert["mikro"] = true;
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    auto k = kind(argv());
    const int app = ::accept4(lauscher, nullptr, nullptr, SOCK_CLOEXEC);
    ZeilenLeser l(app, ZEILE_MAX);
    ASSERT_FALSE(bis(l, "hallo").is_null());
    sende(app, {{"cmd", "start"}, {"parameter", f.parameter}});
    const auto fehler = bis(l, "fehler");
    if (f.code == 3) {
      EXPECT_EQ(fehler["spur"], f.spur);
    } else {
      EXPECT_TRUE(fehler.is_null());
    }
    EXPECT_EQ(k.get(), f.code);
    EXPECT_FALSE(fs::exists(ordner));
    ::close(app);
  }
}

}  // namespace
}  // namespace quorvel::sitzung_kind
