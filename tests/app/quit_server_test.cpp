#include <signal.h>

#include <chrono>

#include "platform/child_process.h"
#include "upgrade_fixture.h"

namespace quorvel::start::testing_ctl {
namespace {

using namespace std::chrono_literals;

// A server engine whose child is a stand-in process: its stop asks the
// child to end, and the child may ignore that.
class ServerEngine final : public recogniser::Recogniser {
 public:
  ServerEngine(std::shared_ptr<platform::Child> kind, bool stop_beendet)
      : kind_(std::move(kind)), stop_beendet_(stop_beendet) {}
  std::string kind() const override { return "ServerEngine"; }
  bool loaded() const override { return true; }
  void ensure_loaded() override {}
  std::pair<std::string, std::optional<std::string>> transcribe(std::span<const float>,
                                                                const recogniser::Aufruf&) override {
    return {"Hallo Welt", std::nullopt};
  }
  void stop() override {
    if (!kind_) return;
    if (!stop_beendet_) {
      kind_->terminate();
      return;
    }
    kind_->kill();
    kind_->wait(10s);
  }
  std::shared_ptr<platform::Child> kind_prozess() const override { return kind_; }

 private:
  std::shared_ptr<platform::Child> kind_;
  bool stop_beendet_;
};

class AlterServer : public UpgradeFixture {
 protected:
  void SetUp() override {
    UpgradeFixture::SetUp();
    b.uhr = stoppuhr;
  }
  void server_starten() {
    // Ignored signals stay ignored across exec: the child shrugs off SIGTERM.
    auto kind = platform::start_child({"/bin/sh", {"-c", "trap '' TERM; exec sleep 600"}, {}, nullptr, true});
    ASSERT_TRUE(kind.ok());
    server = kind.value;
  }
  void TearDown() override {
    // Also when an assertion left the test early.
    server_beenden();
    UpgradeFixture::TearDown();
  }
  void server_beenden() {
    if (server) {
      server->kill();
      server->wait(10s);
    }
  }
  bool laeuft() const { return !server->exit_code(); }

  std::shared_ptr<platform::VirtualClock> stoppuhr = std::make_shared<platform::VirtualClock>();
  std::shared_ptr<platform::Child> server;
};

// The old server gets its full bound to end before it is killed, and the
// candidate only starts once it has gone; one that ended on its stop costs
// no wait at all.
TEST_F(AlterServer, TheOldServerIsKilledAfterTenSecondsAndNotBefore) {
  struct Fall {
    const char* name;
    bool stop_beendet;
    platform::Micros kandidat_nach;
  };
  for (const Fall f : {Fall{"ignores the end request", false, 10s}, Fall{"ends on stop", true, 0s}}) {
    SCOPED_TRACE(f.name);
    server_starten();
    int bau = 0;
    std::optional<platform::Micros> kandidat_bei;
    bool alter_lief_noch = true;
    b.verwaltung.build_engine = [&](const config::Quelle&) -> std::unique_ptr<recogniser::Recogniser> {
      if (bau++ == 0) return std::make_unique<ServerEngine>(server, f.stop_beendet);
      kandidat_bei = stoppuhr->now();
      alter_lief_noch = laeuft();
      return std::make_unique<ServerEngine>(nullptr, true);
    };
    starten();
    ggml_bereit("de", "full_v3");
    std::optional<bool> lebt_kurz_vor_der_frist;
    const platform::Micros start = stoppuhr->now();
    if (!f.stop_beendet) stoppuhr->schedule_after(9990ms, [&] { lebt_kurz_vor_der_frist = laeuft(); });
    c->_asr_activate(asr_policy::activation_patch(c->config()));
    ASSERT_TRUE(kandidat_bei);
    EXPECT_EQ(*kandidat_bei - start, f.kandidat_nach);
    EXPECT_FALSE(alter_lief_noch);
    if (!f.stop_beendet) {
      ASSERT_TRUE(lebt_kurz_vor_der_frist);
      EXPECT_TRUE(*lebt_kurz_vor_der_frist);
      EXPECT_EQ(server->exit_code(), 128 + SIGKILL);
    }
    EXPECT_EQ(c->config().get("asr_profile", ""), "full_v3");
    c.reset();
    server_beenden();
  }
}

}  // namespace
}  // namespace quorvel::start::testing_ctl
