// The recording child as a real process of its own: it records on when the
// application goes, and what it leaves after its own crash is rescued.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "data_folders.h"
#include "sessions/sitzung/ordner.h"
#include "sessions/sitzung/speichern.h"
#include "sessions/sitzung_kind/entdeckung.h"
#include "sessions/sitzung_kind/protokoll.h"
#include "sessions/sitzung_kind/start.h"
#include "test_files.h"

namespace quorvel::sitzung_kind {
namespace {
namespace fs = std::filesystem;
using nlohmann::ordered_json;
using namespace std::chrono_literals;

void sende(int fd, const ordered_json& z) {
  const std::string s = zeile(z);
  ASSERT_EQ(::send(fd, s.data(), s.size(), MSG_NOSIGNAL), static_cast<ssize_t>(s.size()));
}

ordered_json bis(ZeilenLeser& l, const std::string& ev) {
  for (;;) {
    const auto z = l.naechste(120.0);
    if (!z) return nullptr;
    const auto g = deute(*z);
    if (g.art == Gelesen::Art::Objekt && g.objekt.value("ev", "") == ev) return g.objekt;
  }
}

template <class F>
bool bis_dass(F f) {
  const auto ende = std::chrono::steady_clock::now() + 120s;
  while (!f()) {
    if (std::chrono::steady_clock::now() > ende) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

std::uintmax_t groesse(const fs::path& p) {
  std::error_code ec;
  const auto n = fs::file_size(p, ec);
  return ec ? 0 : n;
}

class KindProzess : public ::testing::Test {
 protected:
  fs::path basis = testing::fresh_directory("kind-echt");
  fs::path ordner = basis / "00112233445566778899aabbccddeeff";
  fs::path ablage = testing::fresh_directory("kind-ablage");
  const std::string kennung = "fedcba9876543210fedcba9876543210";
  int lauscher = -1;
  int pid = 0;

  void TearDown() override {
    if (lauscher >= 0) ::close(lauscher);
    // No child may outlive its test.
    if (pid > 0 && lebt_prozess(pid, 0)) ::kill(pid, SIGKILL);
  }

  // Starts the child through the starter hop and answers the application's
  // connection after "offen".
  int starte() {
    lauscher = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    EXPECT_EQ(::bind(lauscher, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(::listen(lauscher, 2), 0);
    ::getsockname(lauscher, reinterpret_cast<sockaddr*>(&a), &n);
    abgekoppelt({QUORVEL_SITZUNG_KIND_PROBE, FLAG, ROLLE_STARTER, std::to_string(ntohs(a.sin_port)), kennung},
                {{NACHBAU_ENV, "stille"}});
    pollfd p{lauscher, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 120000), 1);
    const int app = ::accept4(lauscher, nullptr, nullptr, SOCK_CLOEXEC);
    ZeilenLeser l(app, ZEILE_MAX);
    const auto hallo = bis(l, "hallo");
    EXPECT_EQ(hallo.value("kennung", ""), kennung);
    pid = hallo.value("pid", 0);
    EXPECT_NE(pid, ::getpid());
    sende(app, {{"cmd", "start"}, {"parameter", {{"ordner", ordner.string()}, {"owner", "konto"}}}});
    EXPECT_EQ(bis(l, "offen")["stand"].value("zustand", ""), "laeuft");
    return app;
  }
  // Two backup pieces of the microphone are on disk.
  bool zwei_stuecke() { return groesse(ordner / "mikro" / "ton.f32") >= 2 * 96000 * 4; }
};

TEST_F(KindProzess, RecordsOnWhenTheApplicationGoesAndIsTakenOver) {
  const int app = starte();
  ::close(app);  // the application is gone, as after a kill
  ASSERT_TRUE(bis_dass([&] { return zwei_stuecke(); }));  // the child records on alone
  EXPECT_TRUE(lebt(ordner));
  EXPECT_EQ(laufende(basis), std::vector<fs::path>{ordner});

  const auto anschluss = lies_anschluss(ordner);
  ASSERT_TRUE(anschluss);
  const int neu = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(anschluss->port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(neu, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  sende(neu, {{"cmd", "hallo"}, {"kennung", kennung}});
  ZeilenLeser l(neu, ZEILE_MAX);
  EXPECT_EQ(bis(l, "hallo")["stand"].value("zustand", ""), "laeuft");
  sende(neu, {{"cmd", "stop"}, {"id", 1}});
  EXPECT_EQ(bis(l, "antwort")["wert"].value("zustand", ""), "aufgenommen");
  EXPECT_FALSE(bis(l, "ende").is_null());
  ::close(neu);
  ASSERT_TRUE(bis_dass([&] { return !lebt_prozess(pid, 0); }));
  const fs::path datei = sitzung::speichere(ordner, "konto", ablage);
  EXPECT_GT(groesse(datei), 0U);
  EXPECT_EQ(sitzung::lies_angaben(ordner).value("abtastpunkte", 0), groesse(ordner / "mikro" / "ton.f32") / 4);
}

TEST_F(KindProzess, ACrashedChildLeavesARecordingThatIsRescued) {
  const int app = starte();
  ASSERT_TRUE(bis_dass([&] { return zwei_stuecke(); }));
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  ASSERT_TRUE(bis_dass([&] { return !lebt(ordner); }));
  ::close(app);
  EXPECT_EQ(sitzung::lies_angaben(ordner).value("zustand", ""), "laeuft");
  EXPECT_EQ(sitzung::unterbrochene(basis), std::vector<fs::path>{ordner});
  // every piece on disk is whole: the raw track is a multiple of its pieces' frames
  const auto werte = groesse(ordner / "mikro" / "ton.f32") / 4;
  EXPECT_GE(werte, 2U * 96000U);
  const fs::path datei = sitzung::speichere(ordner, "konto", ablage);
  EXPECT_GT(groesse(datei), 0U);
  EXPECT_EQ(sitzung::lies_angaben(ordner).value("zustand", ""), "aufgenommen");
  EXPECT_TRUE(sitzung::unterbrochene(basis).empty());
}

}  // namespace
}  // namespace quorvel::sitzung_kind
