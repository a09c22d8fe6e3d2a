#include "hotkeys_fixture.h"

namespace quorvel::hotkeys::test {
namespace {

using namespace platform;

class MausTest : public HotkeysTest {
 protected:
  std::size_t maus_hooks() {
    std::lock_guard guard(desk.state()->mutex);
    return desk.state()->mouse_hooks.size();
  }
  // True when the event reached no program.
  bool klick(std::string_view knopf, bool down) {
    const std::size_t vorher = desk.trace().count("drop");
    desk.user_button(knopf, down, {10, 10});
    return desk.trace().count("drop") > vorher;
  }
};

TEST_F(MausTest, TheMouseHookRunsOnlyWhileAShortcutHoldsAButton) {
  mache("ctrl+alt+space", "win+space");
  EXPECT_EQ(maus_hooks(), 0u);
  hk->rebind("win+mouse_back", "win+space");
  EXPECT_EQ(maus_hooks(), 1u);
  hk->rebind("ctrl+alt+space", "win+space");
  EXPECT_EQ(maus_hooks(), 0u);
  hk->setze_zusatz(nlohmann::ordered_json{{"halten", "mouse_forward"}});
  EXPECT_EQ(maus_hooks(), 1u);
}

TEST_F(MausTest, TheWheelClickAloneIsSwallowedBothWays) {
  mache("mouse_middle", "");
  EXPECT_TRUE(klick("middle", true));
  EXPECT_EQ(ohne_erkannt(), Signale{"ptt_pressed"});
  EXPECT_TRUE(klick("middle", false));
  EXPECT_EQ(ohne_erkannt(), Signale{"ptt_released"});
}

TEST_F(MausTest, ARightClickCountsWithItsKeysHeldAndItsReleaseFollowsItsPress) {
  mache("ctrl+mouse_right", "");
  EXPECT_FALSE(klick("right", true));  // an ordinary click: the context menu opens
  EXPECT_FALSE(klick("right", false));
  EXPECT_EQ(ohne_erkannt(), Signale{});
  druck(VK_LCONTROL);
  EXPECT_TRUE(klick("right", true));
  EXPECT_EQ(ohne_erkannt(), Signale{"ptt_pressed"});
  los(VK_LCONTROL);
  EXPECT_EQ(ohne_erkannt(), Signale{"ptt_released"});
  EXPECT_TRUE(klick("right", false));
}

TEST_F(MausTest, ButtonsOnlyShortcutsCountClicksButNeverSwallowThem) {
  mache("ctrl+mouse_right", "mouse_right");
  EXPECT_FALSE(klick("right", true));
  EXPECT_EQ(ohne_erkannt(), Signale{"toggle"});
  EXPECT_FALSE(klick("right", false));
  druck(VK_LCONTROL);
  EXPECT_TRUE(klick("right", true));  // counts for both, one allows swallowing
  EXPECT_EQ(ohne_erkannt(), (Signale{"ptt_pressed", "toggle"}));
  EXPECT_TRUE(klick("right", false));
}

TEST_F(MausTest, ASideButtonOfAShortcutIsSwallowedAlsoWithoutItsKeys) {
  mache("win+mouse_back", "");
  EXPECT_TRUE(klick("x1", true));
  EXPECT_TRUE(klick("x1", false));
  EXPECT_FALSE(klick("x2", true));
  EXPECT_EQ(ohne_erkannt(), Signale{});
}

TEST_F(MausTest, MovesTheWheelAndReleasesOfUncountedPressesPass) {
  desk.user_button("middle", true);
  mache("mouse_middle", "");
  EXPECT_FALSE(klick("middle", false));  // pressed before the hook existed
  desk.user_mouse_move({5, 5});
  desk.user_wheel(120);
  EXPECT_EQ(desk.trace().count("drop"), 0u);
  EXPECT_EQ(ohne_erkannt(), Signale{});
}

}  // namespace
}  // namespace quorvel::hotkeys::test
