#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "sessions/screen/bild_aufnahme_daza/leser.h"
#include "sessions/screen/bild_kind/leitung.h"
#include "medien_hilfe.h"

extern char** environ;

namespace quorvel::bild_kind {
namespace {

using nlohmann::json;
using bild_aufnahme_daza::testhilfe::MedienTest;

// The parent's side as the tests play it: a listener of the test's own, the
// child program started with the replica core, its lines read with a bound.
class BildKindTest : public MedienTest {
 protected:
  void SetUp() override {
    MedienTest::SetUp();
    hoerer = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(hoerer, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t l = sizeof a;
    ::getsockname(hoerer, reinterpret_cast<sockaddr*>(&a), &l);
    port = ntohs(a.sin_port);
    ::listen(hoerer, 1);
  }
  void TearDown() override {
    if (verbunden >= 0) ::close(verbunden);
    ::close(hoerer);
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    MedienTest::TearDown();
  }
  void starte(std::vector<std::string> argumente) {
    std::vector<char*> argv{const_cast<char*>(QUORVEL_BILD_KIND_PROGRAMM)};
    for (auto& a : argumente) argv.push_back(a.data());
    argv.push_back(nullptr);
    setenv("QUORVEL_BILD_KIND_DAZA", "sim", 1);
    ASSERT_EQ(posix_spawn(&pid, QUORVEL_BILD_KIND_PROGRAMM, nullptr, nullptr, argv.data(), environ), 0);
  }
  void nimm_an() {
    pollfd p{hoerer, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 60'000), 1);
    verbunden = ::accept4(hoerer, nullptr, nullptr, SOCK_CLOEXEC);
    leser = std::make_unique<ZeilenLeser>(verbunden);
  }
  // The next report of that name; others are passed by.
  std::optional<json> bis(const std::string& ev) {
    while (auto z = leser->naechste()) {
      const auto j = lies_json(*z);
      if (j && j->value("ev", "") == ev) return j;
    }
    return std::nullopt;
  }
  int code() {
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void sende(const json& j) { ASSERT_TRUE(schreibe_alles(verbunden, zeile(j))); }

  int hoerer = -1, verbunden = -1, port = 0;
  pid_t pid = -1;
  std::unique_ptr<ZeilenLeser> leser;
};

TEST_F(BildKindTest, RecordsWhatItIsToldAndReportsItsEndOnce) {
  starte({"--bild-kind", std::to_string(port), "00ff00ff00ff00ff"});
  nimm_an();
  const auto hallo = bis("hallo");
  ASSERT_TRUE(hallo);
  EXPECT_EQ((*hallo)["kennung"], "00ff00ff00ff00ff");
  EXPECT_EQ((*hallo)["pid"], pid);
  ASSERT_TRUE(schreibe_alles(verbunden, "\nkein json\n"));  // skipped
  sende({{"cmd", "pause"}, {"jetzt", nullptr}});           // before the recorder: ignored
  const auto pfad = datei("bild.mp4");
  sende({{"cmd", "start"}, {"parameter", {{"pfad", pfad.string()}, {"bildschirm", nullptr}, {"hardware", false}}}});
  const auto offen = bis("offen");
  ASSERT_TRUE(offen);
  EXPECT_EQ((*offen)["zahlen"]["bildschirm"], "SIM");
  ASSERT_TRUE(bis("puls"));
  sende({{"cmd", "stop"}});
  const auto ende = bis("ende");
  ASSERT_TRUE(ende);
  EXPECT_EQ((*ende)["zahlen"]["zustand"], "beendet");
  EXPECT_FALSE(bis("ende"));  // nothing after it: the link closes
  EXPECT_EQ(code(), 0);
  const auto d = bild_aufnahme_daza::pruefe_datei(pfad);
  EXPECT_TRUE(d.h264);
  EXPECT_GT(d.bilder, 0);
}

TEST_F(BildKindTest, AStartWithoutPathFailsAndEndsWithEmptyCounters) {
  starte({"--bild-kind", std::to_string(port), "0123456789abcdef"});
  nimm_an();
  ASSERT_TRUE(bis("hallo"));
  sende({{"cmd", "start"}});
  const auto fehler = bis("fehler");
  ASSERT_TRUE(fehler);
  EXPECT_FALSE((*fehler)["grund"].get<std::string>().empty());
  const auto ende = bis("ende");
  ASSERT_TRUE(ende);
  EXPECT_EQ((*ende)["zahlen"], json::object());
  EXPECT_EQ(code(), 3);
}

TEST_F(BildKindTest, AParentThatGoesAwayStillGetsAFinishedFile) {
  starte({"--bild-kind", std::to_string(port), "0123456789abcdef"});
  nimm_an();
  ASSERT_TRUE(bis("hallo"));
  const auto pfad = datei("bild.mp4");
  sende({{"cmd", "start"}, {"parameter", {{"pfad", pfad.string()}, {"fragmentiert", false}, {"hardware", false}}}});
  ASSERT_TRUE(bis("offen"));
  ::close(verbunden);
  verbunden = -1;
  EXPECT_EQ(code(), 0);
  // A plain file plays only when it was finished.
  EXPECT_GT(bild_aufnahme_daza::pruefe_datei(pfad).bilder, 0);
}

TEST_F(BildKindTest, TheLoadModeWritesAFrameAtEverySlot) {
  struct Fall {
    const char* wert;
    bool last;
  };
  for (const auto& f : {Fall{"1", true}, Fall{"true", false}}) {
    setenv("QUORVEL_BILD_KIND_LAST", f.wert, 1);
    starte({"--bild-kind", std::to_string(port), "0123456789abcdef"});
    unsetenv("QUORVEL_BILD_KIND_LAST");
    nimm_an();
    ASSERT_TRUE(bis("hallo"));
    const auto pfad = datei(std::string("last-") + f.wert + ".mp4");
    sende({{"cmd", "start"}, {"parameter", {{"pfad", pfad.string()}, {"hardware", false}}}});
    ASSERT_TRUE(bis("offen"));
    const auto puls = bis("puls");
    ASSERT_TRUE(puls);
    sende({{"cmd", "stop"}});
    const auto ende = bis("ende");
    ASSERT_TRUE(ende);
    EXPECT_EQ(code(), 0);
    ::close(verbunden);
    verbunden = -1;
    // The scripted screen changes once a second: without the load mode a
    // second holds a frame or two, with it one at every slot that was looked at.
    const auto z = (*ende)["zahlen"];
    const int geschrieben = z["bilder"].get<int>() + z["wiederholt"].get<int>();
    if (f.last) {
      EXPECT_GE(geschrieben, z["schritte"].get<int>() / 2) << z.dump();
    } else {
      EXPECT_LE(geschrieben, 2 * z["bildzeit_s"].get<double>() + 3) << z.dump();
    }
  }
}

TEST_F(BildKindTest, BadCommandLinesEndWithTwo) {
  for (const auto& argumente : std::vector<std::vector<std::string>>{
           {"--bild-kind", "1"}, {"--bild-kind", "zwoelf", "0123456789abcdef"}}) {
    starte(argumente);
    EXPECT_EQ(code(), 2);
  }
}

}  // namespace
}  // namespace quorvel::bild_kind
