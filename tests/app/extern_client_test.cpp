// The external trigger's client as scripts call it: the built program with
// --extern, against a single-instance listener of this test process.
#include "app/start/extern_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "app/start/einzelinstanz.h"
#include "app_test_support.h"
#include "dictation/triggers/extern_ausloeser/zugang.h"
#include "platform/tcp.h"

namespace quorvel::start::extern_client {
namespace {

using namespace std::chrono_literals;

const std::string AUFRUF = "Aufruf: Quorvel-Daza.exe --extern toggle|start|stop|show\n";
const std::string AUS = "Der externe Auslöser ist in Quorvel ausgeschaltet.\n";
const std::string NICHT_ERREICHBAR = "Quorvel läuft nicht oder ist nicht erreichbar.\n";

class ExternClient : public testing::StartTest {
 protected:
  void SetUp() override {
    StartTest::SetUp();
    std::filesystem::create_directories(work());
  }
  void TearDown() override {
    start::einzelinstanz_zuruecksetzen();
    StartTest::TearDown();
  }
  // The running instance with the trigger switched on or off by `an_`.
  void instanz() {
    auto port = platform::free_loopback_port();
    ASSERT_TRUE(port.ok());
    ASSERT_TRUE(start::ensure_single_instance(port.value));
    port_ = start::gebundener_port();  // another test may have taken the free one meanwhile
    start::start_single_instance_listener({[] {},
                                           [this](const std::string& befehl) {
                                             std::lock_guard lock(mutex_);
                                             befehle_.push_back(befehl);
                                           },
                                           [this] { return an_.load(); }, config::appdata_dir()});
    ASSERT_TRUE(extern_ausloeser::lese_zugang(config::appdata_dir()));
  }
  struct Ergebnis {
    std::optional<std::int64_t> code;
    std::string ausgabe;
  };
  Ergebnis aufrufen(std::vector<std::string> argumente) {
    argumente.insert(argumente.begin(), "--extern");
    testing::Programm client(work(), "client" + std::to_string(++aufrufe_), std::move(argumente));
    auto code = client.warten(20s);
    return {code, client.ausgabe()};
  }
  std::vector<std::string> befehle() {
    std::lock_guard lock(mutex_);
    return befehle_;
  }

  int port_ = 0;
  std::atomic<bool> an_{true};
  int aufrufe_ = 0;
  std::mutex mutex_;
  std::vector<std::string> befehle_;
};

TEST_F(ExternClient, AWrongCallShowsTheUsage) {
  for (const auto& argumente : std::vector<std::vector<std::string>>{{}, {"pause"}, {""}, {"toggle!"}}) {
    auto e = aufrufen(argumente);
    EXPECT_EQ(e.code, start::extern_client::EXIT_AUFRUF);
    EXPECT_EQ(e.ausgabe, AUFRUF);
  }
}

TEST_F(ExternClient, CommandsReachTheRunningInstance) {
  instanz();
  auto e = aufrufen({" STOP "});
  EXPECT_EQ(e.code, start::extern_client::EXIT_OK);
  EXPECT_EQ(e.ausgabe, "");
  std::this_thread::sleep_for(450ms);  // past the minimum interval
  e = aufrufen({"Toggle", "pause"});
  EXPECT_EQ(e.code, start::extern_client::EXIT_OK);
  EXPECT_EQ(befehle(), (std::vector<std::string>{"stop", "toggle"}));

  an_ = false;
  e = aufrufen({"start"});
  EXPECT_EQ(e.code, start::extern_client::EXIT_AUS);
  EXPECT_EQ(e.ausgabe, AUS);
  EXPECT_EQ(befehle().size(), 2u);
}

TEST_F(ExternClient, AnInstanceThatCannotBeReached) {
  instanz();
  auto zugang = *extern_ausloeser::lese_zugang(config::appdata_dir());

  // Restarted since the access file was read: another token on the port.
  ASSERT_TRUE(extern_ausloeser::schreibe_zugang(config::appdata_dir(), port_, std::string(32, '0')));
  auto e = aufrufen({"toggle"});
  EXPECT_EQ(e.code, start::extern_client::EXIT_NEIN);
  EXPECT_EQ(e.ausgabe, "");

  // Ended: nobody listens on the port any more.
  auto frei = platform::free_loopback_port();
  ASSERT_TRUE(frei.ok());
  ASSERT_TRUE(extern_ausloeser::schreibe_zugang(config::appdata_dir(), frei.value, zugang.second));
  e = aufrufen({"toggle"});
  EXPECT_EQ(e.code, start::extern_client::EXIT_NICHT_ERREICHBAR);
  EXPECT_EQ(e.ausgabe, NICHT_ERREICHBAR);

  // A program that is not our instance holds the port: it never hears the token.
  auto fremd_port = platform::free_loopback_port();
  ASSERT_TRUE(fremd_port.ok());
  testing::Fremder fremd(fremd_port.value, "SSH-2.0-fremd\r\n");
  ASSERT_TRUE(fremd.lauscht());
  ASSERT_TRUE(extern_ausloeser::schreibe_zugang(config::appdata_dir(), fremd_port.value, zugang.second));
  e = aufrufen({"toggle"});
  EXPECT_EQ(e.code, start::extern_client::EXIT_NICHT_ERREICHBAR);
  EXPECT_EQ(fremd.empfangen(1), std::vector<std::string>{""});

  // Never ran for this user.
  std::filesystem::remove(extern_ausloeser::zugang_pfad(config::appdata_dir()));
  e = aufrufen({"toggle"});
  EXPECT_EQ(e.code, start::extern_client::EXIT_NICHT_ERREICHBAR);
  EXPECT_EQ(e.ausgabe, NICHT_ERREICHBAR);
  EXPECT_TRUE(befehle().empty());
}

}  // namespace
}  // namespace quorvel::start::extern_client
