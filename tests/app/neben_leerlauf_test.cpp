#include <gtest/gtest.h>

#include "app/fenster/hauptfenster.h"
#include "neben_fixture.h"
#include "platform/process_power.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;

class LeerlaufTest : public testing_neben::NebenFixture {
 protected:
  void starten_mit(Json werte) {
    auto cfg = std::make_unique<config::Config>();
    for (const auto& [k, v] : werte.items()) cfg->set(k, v);
    starten(std::move(cfg));
  }
  // One minute's check, with the unload it may start.
  void minute() {
    vor(60000);
    abwarten();
  }
};

TEST_F(LeerlaufTest, TheEngineGoesAfterTheIdleMinutesUnlessKeptWarmOrOff) {
  struct Fall {
    const char* was;
    Json werte;
    double idle_s;
    bool entladen;
  };
  const Fall faelle[] = {
      {"exactly the idle minutes", {{"idle_unload_min", 10}}, 600.0, true},
      {"a little less", {{"idle_unload_min", 10}}, 599.0, false},
      {"kept warm", {{"idle_unload_min", 1}, {"modell_warmhalten", true}}, 6000.0, false},
      {"never", {{"idle_unload_min", 0}}, 6000.0, false},
  };
  for (const auto& f : faelle) {
    starten_mit(f.werte);
    wand = c->last_activity() + f.idle_s;
    minute();
    EXPECT_EQ(erkenner->stops.load(), f.entladen ? 1 : 0) << f.was;
    EXPECT_FALSE(platform::ProcessEfficiencyMode()) << f.was << ": the mode is off while loaded";
    c.reset();
  }
}

TEST_F(LeerlaufTest, ADictationInWorkKeepsTheEngine) {
  starten_mit({{"idle_unload_min", 1}});
  c->lage().busy = true;
  wand += 6000;
  minute();
  EXPECT_EQ(erkenner->stops.load(), 0);
  c->lage().busy = false;
  minute();
  EXPECT_EQ(erkenner->stops.load(), 1);
}

TEST_F(LeerlaufTest, UnloadedAndHiddenIdlesInTheEfficiencyModeUntilTheWindowShows) {
  starten_mit({{"idle_unload_min", 1}});
  erkenner->geladen = false;
  wand += 120;
  minute();
  EXPECT_TRUE(platform::ProcessEfficiencyMode());
  const int aufrufe = platform::ProcessEfficiencyModeCalls();
  minute();
  EXPECT_EQ(platform::ProcessEfficiencyModeCalls(), aufrufe) << "the system is asked only on a change";
  c->window()->show();
  minute();
  EXPECT_FALSE(platform::ProcessEfficiencyMode());
  c->window()->hide();
  c->config().set("stromsparen_leerlauf", false);
  minute();
  EXPECT_FALSE(platform::ProcessEfficiencyMode()) << "switched off by the user";
}

// Whatever the start then decides, it no longer runs at the idle priority.
TEST_F(LeerlaufTest, ARecordingStartLeavesTheEfficiencyMode) {
  starten_mit({{"idle_unload_min", 1}});
  erkenner->geladen = false;
  wand += 120;
  minute();
  ASSERT_TRUE(platform::ProcessEfficiencyMode());
  c->_start_recording();
  EXPECT_FALSE(platform::ProcessEfficiencyMode());
}

TEST_F(LeerlaufTest, TheUnloadWaitsForTheRunningRecognition) {
  starten_mit({{"idle_unload_min", 1}});
  auto erkennung = c->infer_lock().vorrang();
  wand += 120;
  vor(60000);
  EXPECT_EQ(erkenner->stops.load(), 0) << "stopped under a running recognition";
  erkennung.freigeben();
  abwarten();
  EXPECT_EQ(erkenner->stops.load(), 1);
}

}  // namespace
}  // namespace quorvel::start
