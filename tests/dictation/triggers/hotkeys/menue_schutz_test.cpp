#include "hotkeys_fixture.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace quorvel::hotkeys::test {
namespace {

using namespace platform;

using MenueSchutzTest = HotkeysTest;

// The default push-to-talk is Windows and Alt alone: letting go of it would
// activate the menu bar (or open the Start menu), unless our own Ctrl tap
// comes in between.
TEST_F(MenueSchutzTest, ReleasingWindowsAndAltTapsCtrlThatNoShortcutSees) {
  mache("left windows+left alt", "ctrl");
  druck(VK_LWIN);
  druck(VK_LMENU);
  los(VK_LWIN);
  EXPECT_EQ(begonnen(), 1);
  taps_abwarten(1);
  los(VK_LMENU);
  EXPECT_EQ(ohne_erkannt(), (Signale{"ptt_pressed", "ptt_released"}));
  EXPECT_FALSE(desk.start_menu_open());
  EXPECT_EQ(desk.menu_bar_window(), 0u);
  EXPECT_TRUE(desk.keys_down().empty());
}

// The tap goes out in one call: a program that ends between two of its calls
// (killed, crashed) would leave its Ctrl down for every other program.
TEST_F(MenueSchutzTest, TheCtrlTapIsOneCallSoAnEndAfterAnyCallLeavesNoCtrlDown) {
  mache("left windows+left alt", "ctrl");
  druck(VK_LWIN);
  druck(VK_LMENU);
  std::optional<std::vector<std::uint16_t>> vor_dem_zweiten;
  desk.before_send_input(2, [&] { vor_dem_zweiten = desk.keys_down(); });
  los(VK_LWIN);
  taps_abwarten(1);
  if (vor_dem_zweiten) {
    EXPECT_EQ(std::count(vor_dem_zweiten->begin(), vor_dem_zweiten->end(), VK_LCONTROL), 0)
        << "Ctrl was down between two calls of the tap";
  }
  los(VK_LMENU);
  EXPECT_TRUE(desk.keys_down().empty());
}

TEST_F(MenueSchutzTest, OnlyShortcutsOfMenuKeysAloneAreGuarded) {
  struct Fall {
    std::string ptt;
    std::function<void(sim::Desktop&, bool)> halten;
    int taps;
  };
  auto tasten = [](std::vector<std::uint16_t> vks) {
    return [vks](sim::Desktop& d, bool down) {
      for (auto vk : vks) d.user_key(vk, down);
    };
  };
  const std::vector<Fall> faelle{
      {"ctrl+alt+leertaste", tasten({VK_LCONTROL, VK_LMENU, VK_SPACE}), 0},
      {"alt+shift", tasten({VK_LMENU, VK_LSHIFT}), 0},
      {"altgr", tasten({VK_RMENU}), 1},
      {"mouse_middle", [](sim::Desktop& d, bool down) { d.user_button("middle", down); }, 0},
      {"win+mouse_middle",
       [](sim::Desktop& d, bool down) {
         d.user_key(VK_LWIN, down);
         d.user_button("middle", down);
       },
       1},
  };
  for (const Fall& f : faelle) {
    taps_begonnen = taps_beendet = 0;
    mache(f.ptt, "");
    f.halten(desk, true);
    f.halten(desk, false);
    EXPECT_EQ(begonnen(), f.taps) << f.ptt;
    taps_abwarten(f.taps);
    EXPECT_EQ(ohne_erkannt(), (Signale{"ptt_pressed", "ptt_released"})) << f.ptt;
  }
}

TEST_F(MenueSchutzTest, AToggleIsGuardedWhenItFiresOnlyWithAMouseButton) {
  mache("", "win+alt");
  druck(VK_LWIN);
  druck(VK_LMENU);
  los(VK_LMENU);
  los(VK_LWIN);
  EXPECT_EQ(begonnen(), 0);
  EXPECT_EQ(ohne_erkannt(), Signale{"toggle"});
  hk->rebind("", "win+mouse_back");
  druck(VK_LWIN);
  desk.user_button("x1", true);
  EXPECT_EQ(begonnen(), 1);
  EXPECT_EQ(ohne_erkannt(), Signale{"toggle"});
  taps_abwarten(1);
}

TEST_F(MenueSchutzTest, AnExtraShortcutIsGuardedWhenItEnds) {
  mache("", "");
  hk->setze_zusatz(nlohmann::ordered_json{{"halten", "win+alt"}});
  druck(VK_LWIN);
  druck(VK_LMENU);
  EXPECT_EQ(begonnen(), 0);
  los(VK_LWIN);
  EXPECT_EQ(begonnen(), 1);
  taps_abwarten(1);
  EXPECT_EQ(ohne_erkannt(), (Signale{"zusatz+ halten", "zusatz- halten"}));
}

// A tap that never arrives must not swallow the user's Ctrl for longer than
// its deadline.
TEST_F(MenueSchutzTest, AnOrphanedTapSwallowsCtrlOnlyUntilItsDeadline) {
  mache("left windows+left alt", "ctrl");
  desk.accept_only_first(0);
  druck(VK_LWIN);
  druck(VK_LMENU);
  los(VK_LMENU);
  taps_abwarten(1);
  abholen();
  tipp(VK_LCONTROL);
  EXPECT_EQ(ohne_erkannt(), Signale{});
  warte(_IGNORE_TTL + 0.01);
  tipp(VK_LCONTROL);
  EXPECT_EQ(ohne_erkannt(), Signale{"toggle"});
}

TEST_F(MenueSchutzTest, WithoutTheInjectorsNoticesTheTapStillHappens) {
  Umgebung u;
  u.input = desk.input();
  u.clock = desk.state()->clock;
  GlobalHotkeys ohne("left windows+left alt", "", u);
  ohne.start();
  druck(VK_LWIN);
  druck(VK_LMENU);
  los(VK_LMENU);
  ohne.stop();  // waits for the tap
  los(VK_LWIN);
  EXPECT_FALSE(desk.start_menu_open());
}

}  // namespace
}  // namespace quorvel::hotkeys::test
