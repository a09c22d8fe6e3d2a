#include <gtest/gtest.h>

#include "app_test_support.h"
#include "ende_fixture.h"

namespace quorvel::start {
namespace {

class EndeModifikatorenTest : public testing_ende::EndeFixture {
 protected:
  void mit_kuerzeln(const std::string& ptt, const std::string& toggle) {
    auto cfg = std::make_unique<config::Config>();
    cfg->set("ptt_key", ptt);
    cfg->set("toggle_key", toggle);
    starten(std::move(cfg));
  }
  static constexpr std::uint16_t LWIN = 0x5B;
  static constexpr const char* ZEILE = "noch unten (VK 0x5b) - der Text geht trotzdem raus";
};

TEST_F(EndeModifikatorenTest, BothShortcutsNameTheirModifierKeys) {
  struct Fall {
    const char* ptt;
    const char* toggle;
    std::vector<int> codes;
  };
  for (const auto& fall : {Fall{"ctrl+win", "alt+shift", {91, 92, 160, 161, 162, 163, 164}},
                           Fall{"altgr+a", "f8", {165}},
                           Fall{"f9", "space", {}}}) {
    SCOPED_TRACE(fall.ptt);
    mit_kuerzeln(fall.ptt, fall.toggle);
    EXPECT_EQ(controller::Controller::_kuerzel_vks(*c), fall.codes);
    c.reset();
  }
}

TEST_F(EndeModifikatorenTest, AKeyHeldPastTheLimitIsLoggedOnceAndTheTextGoesOut) {
  mit_kuerzeln("left windows+left alt", "left windows+space");
  desktop->user_key(LWIN, true);
  EXPECT_DOUBLE_EQ(controller::Controller::_warte_modifikatoren_los(*c), 1.5);
  EXPECT_EQ(::quorvel::testing::vorkommen(log(), std::string("Kuerzel nach 1500 ms ") + ZEILE), 1u);

  EXPECT_EQ(controller::Controller::_warte_modifikatoren_los(*c, 0.0), 0.0) << "limit 0: the first round decides";
  EXPECT_EQ(::quorvel::testing::vorkommen(log(), std::string("Kuerzel nach 0 ms ") + ZEILE), 1u);
}

TEST_F(EndeModifikatorenTest, AReleaseEndsTheWaitWithoutALogLine) {
  mit_kuerzeln("left windows+left alt", "left windows+space");
  desktop->user_key(LWIN, true);
  desktop->clock().schedule_after(std::chrono::milliseconds(30), [this] { desktop->user_key(LWIN, false); });
  EXPECT_NEAR(controller::Controller::_warte_modifikatoren_los(*c), 0.03, 1e-9);
  EXPECT_EQ(controller::Controller::_warte_modifikatoren_los(*c), 0.0) << "keys already up cost one round";
  EXPECT_EQ(log().find(ZEILE), std::string::npos);
}

}  // namespace
}  // namespace quorvel::start
