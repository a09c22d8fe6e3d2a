#include "dictation/injection/injector/modifikatoren.h"

#include <gtest/gtest.h>

#include "dictation/injection/injector/eigener_tap.h"
#include "dictation/injection/injector/protokoll_anschluss.h"
#include "sim_desktop.h"

namespace quorvel::injector {
namespace {

using platform::Micros;
using platform::VK_LCONTROL;
using platform::VK_LMENU;
using platform::VK_LSHIFT;
using platform::VK_LWIN;
using platform::VK_RMENU;

class ModifikatorenTest : public testing::SimDesktopTest {
 protected:
  void SetUp() override {
    setze_protokoll([this](const std::string& z) { zeilen.push_back(z); });
    ziel = desk.add_window({});
    desk.user_activates(ziel);
  }
  void TearDown() override { setze_protokoll({}); }
  // The user presses `vk` and then a letter, so the keyboard repeats the
  // letter, not the modifier that stays held.
  void haelt_ohne_wiederholung(std::uint16_t vk) {
    desk.user_key(vk, true);
    desk.user_key('Q', true);
    desk.user_key('Q', false);
    desk.set_text(ziel, "");
  }
  // Key events the program sent (the trace also holds the user's).
  std::size_t gesendet() { return desk.trace().count("key"); }

  platform::Hwnd ziel = 0;
  std::vector<std::string> zeilen;
};

TEST_F(ModifikatorenTest, NothingHeldSendsNoKeyEventAtAll) {
  _release_modifiers();
  EXPECT_TRUE(_modifier_frei("weg=block"));
  EXPECT_EQ(gesendet(), 0u);
  EXPECT_TRUE(zeilen.empty());
  _modifier_wie_gehalten();
  EXPECT_EQ(gesendet(), 0u);
}

TEST_F(ModifikatorenTest, TheFirstHeldKeyInTableOrderIsReportedAndAllAreReleasedInOneRound) {
  desk.set_key_repeat(std::nullopt);
  desk.user_key(VK_LSHIFT, true);
  desk.user_key(VK_LCONTROL, true);
  EXPECT_EQ(_gedrueckter_modifier(), VK_LCONTROL);
  _release_modifiers();
  EXPECT_TRUE(desk.keys_down().empty());
  EXPECT_EQ(desk.keys_held(), (std::vector<std::uint16_t>{VK_LSHIFT, VK_LCONTROL}));
  EXPECT_FALSE(_gedrueckter_modifier());
}

TEST_F(ModifikatorenTest, AKeyTheUserKeepsHoldingStopsOutputAfterThreeRounds) {
  struct Fall {
    std::uint16_t vk;
    std::string wo, zeile;
  };
  const Fall faelle[] = {
      {VK_RMENU, "weg=tippen",
       "weg=tippen angehalten: AltGr wird gehalten, weitere Zeichen waeren Tastenkuerzel"},
      {VK_LSHIFT, "", "ausgabe angehalten: Umschalt wird gehalten, weitere Zeichen waeren Tastenkuerzel"},
      {VK_LWIN, "auto-Enter",
       "auto-Enter angehalten: Windows wird gehalten, weitere Zeichen waeren Tastenkuerzel"},
  };
  for (const auto& f : faelle) {
    zeilen.clear();
    desk.user_key(f.vk, true);  // held last: the keyboard repeats it
    const Micros start = desk.clock().now();
    EXPECT_FALSE(f.wo.empty() ? _modifier_frei() : _modifier_frei(f.wo));
    EXPECT_EQ(elapsed_since(start), Micros(150'000));
    EXPECT_EQ(zeilen, std::vector<std::string>{f.zeile});
    // Still held as the hands hold it: nothing to put back.
    _modifier_wie_gehalten();
    EXPECT_EQ(desk.keys_down(), std::vector<std::uint16_t>{f.vk});
    desk.user_key(f.vk, false);
    EXPECT_TRUE(desk.keys_down().empty());
    EXPECT_EQ(desk.menu_bar_window(), 0u);
    EXPECT_FALSE(desk.start_menu_open());
  }
}

TEST_F(ModifikatorenTest, AKeyLetGoDuringTheSecondRoundFreesTheWayAtTheThirdLook) {
  desk.user_key(VK_LCONTROL, true);
  desk.clock().schedule_after(Micros(60'000), [this] { desk.user_key(VK_LCONTROL, false); });
  const Micros start = desk.clock().now();
  EXPECT_TRUE(_modifier_frei("weg=block"));
  EXPECT_EQ(elapsed_since(start), Micros(100'000));
  EXPECT_TRUE(zeilen.empty());
}

TEST_F(ModifikatorenTest, TheProgramsOwnCtrlTapIsWaitedOutNotReleased) {
  eigener_tap_beginnt();
  _kbd().press("ctrl_l");
  desk.clock().schedule_after(Micros(100'000), [] {
    _kbd().release("ctrl_l");
    eigener_tap_endet();
  });
  const std::size_t vorher = gesendet();
  EXPECT_TRUE(_modifier_frei("weg=einfuegen"));
  EXPECT_EQ(gesendet(), vorher + 1);  // only the tap's own key-up
  EXPECT_TRUE(desk.keys_down().empty());
}

TEST_F(ModifikatorenTest, AfterOutputTheKeyboardEqualsTheUsersHands) {
  struct Fall {
    std::uint16_t vk;
    bool laesst_los;  // the user lets go while the text goes out
  };
  const Fall faelle[] = {{VK_LCONTROL, false}, {VK_LMENU, false}, {VK_LWIN, false},
                         {VK_LSHIFT, false},   {VK_LCONTROL, true}, {VK_LMENU, true}};
  for (const auto& f : faelle) {
    desk.set_text(ziel, "");
    haelt_ohne_wiederholung(f.vk);
    {
      Modifierwache wache;
      ASSERT_TRUE(_modifier_frei("weg=tippen"));
      if (f.laesst_los) desk.before_send_input(2, [&] { desk.user_key(f.vk, false); });
      for (char32_t c : std::u32string(U"ab")) EXPECT_TRUE(_kbd().type(c).value);
    }
    EXPECT_EQ(desk.text_of(ziel), "ab") << f.vk;
    EXPECT_EQ(desk.keys_down(), desk.keys_held()) << f.vk;
    EXPECT_EQ(desk.keys_down().size(), f.laesst_los ? 0u : 1u) << f.vk;
    if (!f.laesst_los) desk.user_key(f.vk, false);
    // Neither the release for output nor the key put back made a lone tap.
    EXPECT_EQ(desk.menu_bar_window(), 0u) << f.vk;
    EXPECT_FALSE(desk.start_menu_open()) << f.vk;
    EXPECT_TRUE(desk.keys_down().empty()) << f.vk;
  }
}

TEST(ModifikatorenOhneWindows, NothingIsHeldAndTheWayIsFree) {
  EXPECT_FALSE(_ist_gedrueckt(VK_LCONTROL));
  EXPECT_FALSE(_physisch_gedrueckt(VK_LCONTROL));
  EXPECT_FALSE(_gedrueckter_modifier());
  EXPECT_TRUE(_modifier_frei("weg=block"));
  EXPECT_NO_THROW(_modifier_wie_gehalten());
}

}  // namespace
}  // namespace quorvel::injector
