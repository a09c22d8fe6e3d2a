#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/start/start_log.h"
#include "core/erststart.h"
#include "meldungen_fixture.h"
#include "update/app_update/app_update.h"

namespace quorvel::start {
namespace {

class OfferingUpdater final : public update::Aktualisierer {
 public:
  std::string available_version() const override { return "99.0.0"; }
  bool apply_and_restart(const Rueckrufe&) override { return true; }
};

// While an update job stands in a phase before "ready" or "cancelled", the
// notice of the finished update waits: the start hears that an update
// happened (and skips its greeting), the marker stays for the notice later.
class UpdateLaeuft : public testing_meld::MeldungenFixture {
 protected:
  void SetUp() override {
    MeldungenFixture::SetUp();
    std::filesystem::remove(app_update::JobStore().path);
  }
  void marker() { c->config().set(erststart::K_UPDATE_FERTIG, "99.0.0"); }
  std::string marker_wert() { return c->config().get(erststart::K_UPDATE_FERTIG, "").get<std::string>(); }
};

TEST_F(UpdateLaeuft, FollowsTheJobsPhasesAndHoldsTheFinishedNoticeUntilReady) {
  starten();
  c->set_updater(std::make_shared<OfferingUpdater>());
  EXPECT_FALSE(c->update_laeuft()) << "no job yet";
  ASSERT_TRUE(c->app_update()->start());
  struct Fall {
    const char* phase;
    bool laeuft;
  };
  for (const Fall& f : {Fall{"download", true}, Fall{"model_download", true}, Fall{"install", true},
                        Fall{"restart", true}, Fall{"error", true}}) {
    SCOPED_TRACE(f.phase);
    c->app_update()->_emit(f.phase, nlohmann::ordered_json::object(), true);
    EXPECT_EQ(c->update_laeuft(), f.laeuft);
    marker();
    ballons.clear();
    EXPECT_EQ(update_fertig_melden(*c), "99.0.0") << "the start skips its greeting";
    EXPECT_TRUE(ballons.empty()) << "no notice while the job runs";
    EXPECT_EQ(marker_wert(), "99.0.0") << "kept for the notice at the end";
  }
  c->app_update()->_emit("ready", nlohmann::ordered_json::object(), true);
  EXPECT_FALSE(c->update_laeuft());
  ballons.clear();
  EXPECT_EQ(update_fertig_melden(*c), "99.0.0");
  EXPECT_EQ(ballons.size(), 1u) << "the notice, once";
  EXPECT_EQ(marker_wert(), "");
  EXPECT_EQ(update_fertig_melden(*c), "");
  EXPECT_EQ(ballons.size(), 1u);
}

TEST_F(UpdateLaeuft, ACancelledJobAndNoJobAtAllLetTheNoticeThrough) {
  starten();
  c->set_updater(std::make_shared<OfferingUpdater>());
  ASSERT_TRUE(c->app_update()->start());
  ASSERT_TRUE(c->app_update()->cancel());
  EXPECT_FALSE(c->update_laeuft());
  c.reset();

  b.update_auftrag = false;
  starten();
  EXPECT_EQ(c->app_update(), nullptr);
  EXPECT_FALSE(c->update_laeuft());
  marker();
  EXPECT_EQ(update_fertig_melden(*c), "99.0.0");
  EXPECT_EQ(ballons.size(), 1u);
}

}  // namespace
}  // namespace quorvel::start
