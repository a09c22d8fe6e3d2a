#include "app/start/versionstor.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>

#include "app_test_support.h"
#include "core/config.h"
#include "core/paths.h"
#include "platform/message_box.h"
#include "scoped_env.h"

namespace quorvel::start {
namespace {

class VersionstorTest : public testing::StartTest {
 protected:
  void SetUp() override {
    StartTest::SetUp();
    testing::widget_app();
    platform::set_message_box_sink([this](const platform::MessageBoxShown& k) { kaesten.push_back(k); });
  }
  void TearDown() override {
    killswitch_fetch_warten();
    platform::set_message_box_sink(nullptr);
    StartTest::TearDown();
  }
  // The service answers the statuses in turn and counts its refreshes.
  void urteile(std::vector<std::string> folge) {
    auto& u = verdrahtung::nachbarn::alle().update;
    u.evaluate = [this, folge](const std::string&, config::Einstellungen&) {
      auto status = folge.at(std::min<std::size_t>(bewertet++, folge.size() - 1));
      return std::pair{status, verdrahtung::nachbarn::Json{{"latest_url", "https://neu.example/q"}}};
    };
    u.fetch_and_cache = [this](config::Einstellungen&) {
      ++abgerufen;
      return verdrahtung::nachbarn::Json();
    };
  }
  config::Config cfg;
  std::atomic<int> abgerufen{0};
  std::size_t bewertet = 0;
  std::vector<platform::MessageBoxShown> kaesten;
};

TEST_F(VersionstorTest, AllowedAndForcedStartWithOneBackgroundRefresh) {
  for (const char* status : {ALLOWED, FORCED_UPDATE}) {
    abgerufen = 0;
    bewertet = 0;
    urteile({status});
    EXPECT_TRUE(gate_version(testing::widget_app(), cfg, nullptr));
    killswitch_fetch_warten();
    EXPECT_EQ(abgerufen, 1);
  }
}

TEST_F(VersionstorTest, ABlockTheFreshNoticeNoLongerCarriesLetsTheStartGoOn) {
  urteile({SHATTERED, ALLOWED});
  EXPECT_TRUE(gate_version(testing::widget_app(), cfg, nullptr));
  killswitch_fetch_warten();
  EXPECT_EQ(abgerufen, 2);
}

TEST_F(VersionstorTest, AStandingBlockEndsTheStartVisiblyEvenWithoutTheLockWindow) {
  urteile({SHATTERED});
  EXPECT_FALSE(gate_version(testing::widget_app(), cfg, nullptr));
  ASSERT_EQ(kaesten.size(), 1u);
  EXPECT_EQ(kaesten[0].text,
            "Quorvel kann nicht starten: diese Version wird nicht mehr unterstuetzt.\n\nBitte die neueste Version "
            "hier laden:\nhttps://neu.example/q");
  std::string log = crash_log();
  EXPECT_NE(log.find("Start abgebrochen: Notschalter: Version gesperrt, aber der Hinweisdialog liess sich nicht "
                     "bauen (std::runtime_error: the lock window is not part of this build). Notausgang: "
                     "https://neu.example/q\nTraceback"),
            std::string::npos);
  EXPECT_NE(log.find("[S-102]"), std::string::npos);
}

TEST_F(VersionstorTest, AnUnreadableNoticeLetsTheStartGoOnWithoutRefresh) {
  EXPECT_TRUE(gate_version(testing::widget_app(), cfg, nullptr));
  EXPECT_EQ(abgerufen, 0);
  EXPECT_TRUE(kaesten.empty());
}

TEST_F(VersionstorTest, LiveModeNeedsExactlyOneInARunFromTheSources) {
  for (const char* wert : {"true", " 1", "0"}) {
    testing::ScopedEnv env("QUORVEL_LIVE", std::string(wert));
    EXPECT_FALSE(ist_livemodus()) << wert;
  }
  testing::ScopedEnv env("QUORVEL_LIVE", std::string("1"));
  paths::set_frozen_for_tests(true);
  EXPECT_FALSE(ist_livemodus());
  paths::set_frozen_for_tests(std::nullopt);
  EXPECT_TRUE(ist_livemodus());
  urteile({SHATTERED});
  EXPECT_TRUE(gate_version(testing::widget_app(), cfg, nullptr));
  EXPECT_EQ(bewertet, 0u);
}

}  // namespace
}  // namespace quorvel::start
