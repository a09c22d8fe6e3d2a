#include "dictation/engines/whispercpp/port.h"

#include <unistd.h>

#include "../engine_fixture.h"
#include "../lauscher.h"
#include "core/paths.h"
#include "scoped_env.h"

namespace quorvel::whispercpp {
namespace {

using platform::Result;
using platform::TcpEntry;

class PortTest : public testing::EngineTest {
 protected:
  void sitzung(std::optional<std::uint32_t> id) {
    set_sitzungs_quelle([id] {
      return id ? Result<std::uint32_t>::success(*id)
                : Result<std::uint32_t>::failure(platform::ERROR_INVALID_PARAMETER, "none");
    });
  }
  void TearDown() override {
    set_sitzungs_quelle({});
    set_tcp_tabelle({});
    paths::set_frozen_for_tests(std::nullopt);
    testing::EngineTest::TearDown();
  }
  testing::ScopedEnv kein_port_{"QUORVEL_WHISPER_PORT", std::nullopt};
};

TEST_F(PortTest, SessionPortIsTheBasePlusTheSessionModulo1000) {
  struct Fall {
    std::optional<std::uint32_t> id;
    int port;
  };
  for (auto [id, port] : std::vector<Fall>{{1, 8179}, {1234, 8412}, {0, 8178}, {std::nullopt, 8178}, {5, 8183},
                                           {1005, 8183}}) {
    sitzung(id);
    EXPECT_EQ(sitzungs_port(), port);
  }
}

TEST_F(PortTest, DevelopmentRunsTakeTheVariableThePackagedProgramNever) {
  sitzung(1);
  paths::set_frozen_for_tests(false);
  for (auto [wert, port] : std::vector<std::pair<std::string, int>>{
           {"8300", 8300}, {"abc", 8179}, {"", 8179}, {"0", 8179}, {" 70000 ", 70000}}) {
    testing::ScopedEnv env("QUORVEL_WHISPER_PORT", wert);
    EXPECT_EQ(sitzungs_port(), port) << wert;
  }
  testing::ScopedEnv env("QUORVEL_WHISPER_PORT", "8300");
  paths::set_frozen_for_tests(true);
  EXPECT_EQ(sitzungs_port(), 8179);
}

TEST_F(PortTest, FallbackPortsStayInTheSessionsOwnWindow) {
  sitzung(537);  // candidates 9715, 10715, 11715
  for (int p : {9715, 10715, 11715}) {
    if (port_erreichbar("127.0.0.1", p)) GTEST_SKIP() << "port " << p << " is taken on this machine";
  }
  paths::set_frozen_for_tests(false);
  testing::ScopedEnv env("QUORVEL_WHISPER_PORT", "8300");
  EXPECT_EQ(sitzungs_ausweichport("127.0.0.1"), 9715);
  testing::Lauscher erster(9715);
  EXPECT_EQ(sitzungs_ausweichport("127.0.0.1"), 10715);
  testing::Lauscher zweiter(10715), dritter(11715);
  ASSERT_TRUE(erster.ok() && zweiter.ok() && dritter.ok());
  EXPECT_EQ(sitzungs_ausweichport("127.0.0.1"), std::nullopt);
}

TEST_F(PortTest, ReachabilityIsABareConnect) {
  int port = testing::freier_port();
  EXPECT_FALSE(port_erreichbar("127.0.0.1", port));
  testing::Lauscher l(port);
  EXPECT_TRUE(port_erreichbar("127.0.0.1", port));
  EXPECT_THROW(port_erreichbar("127.0.0.1", 70000), std::invalid_argument);
}

TEST_F(PortTest, ListenerOwnerFromTheTcpTable) {
  int port = testing::freier_port();
  testing::Lauscher alle(port, "0.0.0.0");
  ASSERT_TRUE(alle.ok());
  EXPECT_EQ(listener_pid(port), ::getpid());
  EXPECT_TRUE(listener_ist_unserer(::getpid(), port));
  EXPECT_FALSE(listener_ist_unserer(::getpid() + 1, port));
  EXPECT_FALSE(listener_ist_unserer(std::nullopt, port));
}

TEST_F(PortTest, TheFirstListeningEntryDecidesAndUnknownCountsAsOurs) {
  set_tcp_tabelle([] {
    return Result<std::vector<TcpEntry>>::success(
        {{false, true, 4000, 11}, {true, true, 4000, std::nullopt}, {true, true, 4000, 12}, {true, true, 4001, 0}});
  });
  EXPECT_EQ(listener_pid(4000), std::nullopt);
  EXPECT_EQ(listener_pid(4001), std::nullopt);
  EXPECT_TRUE(listener_ist_unserer(99, 4000));
  set_tcp_tabelle([] { return Result<std::vector<TcpEntry>>::failure(platform::ERROR_ACCESS_DENIED, "no"); });
  EXPECT_EQ(listener_pid(4000), std::nullopt);
}

}  // namespace
}  // namespace quorvel::whispercpp
