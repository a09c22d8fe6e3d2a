#include <gtest/gtest.h>

#include <QCoreApplication>

#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "controller_fixture.h"
#include "core/paths.h"
#include "fake_release_host.h"
#include "tor.h"
#include "warten.h"

// The updater answers its checks on a worker of its own, which may outlive
// the controller that asked.
namespace quorvel::start::testing_ctl {
namespace {

namespace fs = std::filesystem;

// Every check waits on a worker at the gate, then answers "verfuegbar" with
// `angebot` and reports one event, as the real client does from its worker.
class GehaltenerUpdater : public update::Aktualisierer {
 public:
  ~GehaltenerUpdater() override { fertig(); }
  std::string available_version() const override { return "9.9.9"; }
  void check_async(BeiAngebot on_update, BeiLage on_lage) override {
    const std::lock_guard l(m);
    faeden.emplace_back([this, on_update = std::move(on_update), on_lage = std::move(on_lage)] {
      tor.warten();
      on_lage("verfuegbar", "");
      on_update("9.9.9");
      if (bericht) bericht("geladen", "9.9.9", "");
    });
  }
  void fertig() {
    std::vector<std::thread> weg;
    {
      const std::lock_guard l(m);
      weg.swap(faeden);
    }
    for (auto& f : weg) f.join();
  }

  ::quorvel::testing::Tor tor;
  std::mutex m;
  std::vector<std::thread> faeden;
};

class UpdateRueckruf : public ControllerFixture {
 protected:
  void TearDown() override {
    paths::set_frozen_for_tests(std::nullopt);
    update::setze_programmordner(std::nullopt);
    ControllerFixture::TearDown();
  }
  static std::string gespeicherte_lage() {
    const auto lage = config::Config::load()->get("update_last_lage", "");
    return lage.is_string() ? lage.get<std::string>() : "";
  }
};

TEST_F(UpdateRueckruf, ACheckAnsweringAfterTheControllerIsGoneReachesNothing) {
  auto updater = std::make_shared<GehaltenerUpdater>();
  b.updater = [updater](config::Config&) { return updater; };
  auto c = bauen();
  ASSERT_EQ(updater->faeden.size(), 1u) << "the start's check is on its worker";
  c.reset();
  updater->tor.oeffnen();
  updater->fertig();
  QCoreApplication::processEvents();
  EXPECT_EQ(gespeicherte_lage(), "") << "the late answer wrote nothing";
}

TEST_F(UpdateRueckruf, WhileTheControllerLivesTheWorkersAnswerReachesIt) {
  auto updater = std::make_shared<GehaltenerUpdater>();
  b.updater = [updater](config::Config&) { return updater; };
  auto c = bauen();
  updater->tor.oeffnen();
  updater->fertig();
  EXPECT_EQ(c->config().get("update_last_lage", ""), "verfuegbar");
  EXPECT_EQ(c->config().get("update_last_version", ""), "9.9.9");
  EXPECT_EQ(gespeicherte_lage(), "verfuegbar");
}

// The packaged program's own updater has the framework client: its start
// check reads the feed on a worker and the offer reaches the controller.
TEST_F(UpdateRueckruf, ThePackagedProgramsUpdaterChecksTheFeedThroughItsClient) {
  ::quorvel::testing::FakeReleaseHost host;
  host.freigabe("99.0.0", "Quorvel-full.tar", std::string(4096, 'p'));
  update::setze_feed_url(host.basis());
  fs::create_directories(work() / "current");
  update::setze_programmordner(work() / "current");
  paths::set_frozen_for_tests(true);
  config::Config probe;
  EXPECT_TRUE(controller::programm_bausteine().updater(probe)->hat_manager());
  auto c = bauen();
  ASSERT_TRUE(::quorvel::testing::warte_bis([&] {
    QCoreApplication::processEvents();
    return c->config().get("update_last_lage", "") != "";
  }));
  {
    // The worker writes the situation and the version in one transaction;
    // taking one here waits until both stand.
    auto tx = c->config().transaction();
    EXPECT_EQ(c->config().get("update_last_lage", ""), "verfuegbar");
    EXPECT_EQ(c->config().get("update_last_version", ""), "99.0.0");
  }
  c.reset();

  paths::set_frozen_for_tests(false);
  EXPECT_FALSE(controller::programm_bausteine().updater(probe)->hat_manager()) << "a development run has no client";
}

}  // namespace
}  // namespace quorvel::start::testing_ctl
