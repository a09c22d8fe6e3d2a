#include "dictation/triggers/hotkeys/global_hotkeys.h"

#include "dictation/triggers/hotkeys/protokoll.h"
#include "discord/event_tag.h"
#include "hotkeys_fixture.h"

namespace quorvel::hotkeys::test {
namespace {

using namespace platform;

TEST_F(HotkeysTest, ANewListenerRunsNoHook) {
  mache("left windows+left alt", "left windows+space", false);
  EXPECT_FALSE(hk->discord_windows_state());
  druck(VK_LWIN);
  druck(VK_LMENU);
  EXPECT_EQ(abholen(), Signale{});
}

TEST_F(HotkeysTest, PushToTalkEndsAtTheFirstReleasedKeyAndStartsAgain) {
  mache("left windows+left alt", "left windows+space");
  druck(VK_LWIN);
  EXPECT_EQ(abholen(), Signale{});
  druck(VK_LMENU);
  desk.user_key_repeats(VK_LMENU, 3);  // the keyboard's repeat adds nothing
  EXPECT_EQ(abholen(), (Signale{"erkannt ptt an", "ptt_pressed"}));
  los(VK_LMENU);
  EXPECT_EQ(abholen(), (Signale{"erkannt ptt aus", "ptt_released"}));
  EXPECT_TRUE(hk->zuletzt_losgelassen());
  druck(VK_LMENU);
  EXPECT_EQ(abholen(), (Signale{"erkannt ptt an", "ptt_pressed"}));
}

TEST_F(HotkeysTest, ToggleFiresOncePerCompletion) {
  mache("", "left windows+space");
  druck(VK_LWIN);
  druck(VK_SPACE);
  desk.user_key_repeats(VK_SPACE, 2);
  EXPECT_EQ(abholen(), (Signale{"erkannt toggle an", "toggle"}));
  los(VK_SPACE);
  druck(VK_SPACE);
  EXPECT_EQ(abholen(), (Signale{"erkannt toggle aus", "erkannt toggle an", "toggle"}));
}

TEST_F(HotkeysTest, ShortcutsThatShareKeysFireEachOnItsOwn) {
  mache("ctrl", "ctrl+alt+space");
  druck(VK_LCONTROL);
  druck(VK_LMENU);
  druck(VK_SPACE);
  EXPECT_EQ(ohne_erkannt(), (Signale{"ptt_pressed", "toggle"}));
  druck(VK_RCONTROL);  // both Ctrl keys are "ctrl": one release ends it
  los(VK_LCONTROL);
  EXPECT_EQ(ohne_erkannt(), Signale{"ptt_released"});
}

// Shift+7 on a German keyboard reports "/" at the press and, with Shift let
// go first, "7" at the release: the key leaves under the names it came with.
TEST_F(HotkeysTest, AKeyIsReleasedUnderTheNamesOfItsPress) {
  const Pid de = desk.add_process({.layout = LAYOUT_GERMAN});
  desk.user_activates(desk.add_window({.pid = de}));
  mache("/", "7");
  druck(VK_LSHIFT);
  druck('7');
  EXPECT_EQ(ohne_erkannt(), (Signale{"toggle", "ptt_pressed"}));
  los(VK_LSHIFT);
  los('7');
  EXPECT_EQ(ohne_erkannt(), Signale{"ptt_released"});
  tipp('7');  // nothing of "/" stayed held
  EXPECT_EQ(ohne_erkannt(), Signale{"toggle"});
}

TEST_F(HotkeysTest, ADeadKeyIsNamedByItsOwnCharacter) {
  const Pid de = desk.add_process({.layout = LAYOUT_GERMAN});
  desk.user_activates(desk.add_window({.pid = de}));
  mache("^", "");
  tipp(0xDC);  // the German ^ key waits for the next one
  EXPECT_EQ(ohne_erkannt(), (Signale{"ptt_pressed", "ptt_released"}));
}

TEST_F(HotkeysTest, TheCtrlThatWindowsSendsWithAltGrIsNotTheUsers) {
  const Pid de = desk.add_process({.layout = LAYOUT_GERMAN});
  desk.user_activates(desk.add_window({.pid = de}));
  mache("altgr+q", "ctrl+e");
  desk.user_altgr(true);
  druck('Q');
  druck('E');
  EXPECT_EQ(ohne_erkannt(), Signale{"ptt_pressed"});
  los('Q');
  los('E');
  desk.user_altgr(false);
  EXPECT_EQ(ohne_erkannt(), Signale{"ptt_released"});
  // A real Ctrl well before AltGr stays held.
  druck(VK_RCONTROL);
  warte(_ALTGR_PHANTOM);
  druck(VK_RMENU);
  druck('E');
  EXPECT_EQ(ohne_erkannt(), Signale{"toggle"});
}

TEST_F(HotkeysTest, StormPausesTheSignalsAndTheThirdAlarmStopsTheHooks) {
  mache("left windows+left alt", "f5");
  auto sturm = [&] {
    for (std::size_t i = 0; i <= _STORM_MAX; ++i) tipp(F5);
  };
  sturm();
  EXPECT_EQ(ohne_erkannt(), (Signale(_STORM_MAX, "toggle") + Signale{"storm"}));
  // During the pause nothing fires, but a push-to-talk still ends.
  druck(VK_LWIN);
  druck(VK_LMENU);
  tipp(F5);
  los(VK_LMENU);
  EXPECT_EQ(ohne_erkannt(), Signale{"ptt_released"});
  EXPECT_EQ(begonnen(), 0);  // no Start-menu guard for a swallowed release
  warte(_STORM_PAUSE);
  tipp(F5);
  EXPECT_EQ(ohne_erkannt(), Signale{"toggle"});
  sturm();  // the toggle just now counts in this second
  EXPECT_EQ(ohne_erkannt(), (Signale(_STORM_MAX - 1, "toggle") + Signale{"storm"}));
  warte(_STORM_PAUSE);
  // A push-to-talk held when the hooks stop is ended first.
  druck(VK_LMENU);
  EXPECT_EQ(ohne_erkannt(), Signale{"ptt_pressed"});
  sturm();
  EXPECT_EQ(ohne_erkannt(), (Signale(_STORM_MAX - 1, "toggle") + Signale{"ptt_released", "storm"}));
  EXPECT_FALSE(hk->discord_windows_state());
  tipp(F5);
  EXPECT_EQ(abholen(), Signale{});
  hk->rebind("left windows+left alt", "f5");
  tipp(F5);
  EXPECT_EQ(ohne_erkannt(), Signale{"toggle"});
}

TEST_F(HotkeysTest, MarkedWindowsKeyEventsOfTheDiscordMuteNeitherEndNorReachWindowsLate) {
  mache("left windows+left alt", "");
  auto markiert = [&](bool down) {
    INPUT e{};
    e.type = INPUT_KEYBOARD;
    e.u.ki.wVk = VK_LWIN;
    e.u.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    e.u.ki.dwExtraInfo = discord_pushmute::EVENT_TAG;
    desk.input()->send_input(1, &e, sizeof(INPUT));
  };
  druck(VK_LWIN);
  druck(VK_LMENU);
  EXPECT_EQ(*hk->discord_windows_state(), std::set<std::uint32_t>{VK_LWIN});
  markiert(false);
  markiert(true);
  EXPECT_EQ(desk.trace().count("drop"), 0u);
  EXPECT_EQ(*hk->discord_windows_state(), std::set<std::uint32_t>{VK_LWIN});
  EXPECT_EQ(ohne_erkannt(), Signale{"ptt_pressed"});  // still active
  los(VK_LWIN);
  EXPECT_EQ(*hk->discord_windows_state(), std::set<std::uint32_t>{});
  markiert(true);  // a put-back after the user let go reaches no program
  EXPECT_EQ(desk.trace().count("drop"), 1u);
  los(VK_LMENU);
  EXPECT_EQ(*hk->discord_windows_state(), std::set<std::uint32_t>{});
}

TEST_F(HotkeysTest, ExtraShortcutsLeaveOutDuplicatesAndFixedOnesReplaceByName) {
  mache("left windows+left alt", "f5");
  nlohmann::ordered_json tabelle{{"halten", "f6"}, {"doppelt", "F6"}, {"wie_toggle", "f5"}, {"kaputt", 7}};
  EXPECT_TRUE(hk->setze_zusatz(tabelle));
  EXPECT_FALSE(hk->setze_zusatz(nlohmann::ordered_json{
      {"kaputt", 7}, {"wie_toggle", "f5"}, {"doppelt", "F6"}, {"halten", "f6"}}));
  tipp(F6);
  EXPECT_EQ(ohne_erkannt(), (Signale{"zusatz+ halten", "zusatz- halten"}));
  hk->rebind("left windows+left alt", "f9");
  tipp(F5);
  EXPECT_EQ(ohne_erkannt(), (Signale{"zusatz+ wie_toggle", "zusatz- wie_toggle"}));
  EXPECT_TRUE(hk->setze_zusatz_fest("halten", "f7"));
  tipp(F7);
  tipp(F6);  // now the later settings entry has these keys
  EXPECT_EQ(ohne_erkannt(), (Signale{"zusatz+ halten", "zusatz- halten", "zusatz+ doppelt", "zusatz- doppelt"}));
  EXPECT_TRUE(hk->setze_zusatz_fest("halten", ""));
  EXPECT_FALSE(hk->setze_zusatz_fest("gibt_es_nicht", ""));
  tipp(F6);
  EXPECT_EQ(ohne_erkannt(), (Signale{"zusatz+ halten", "zusatz- halten"}));
}

TEST_F(HotkeysTest, ChangesWhileStoppedWaitForTheNextStart) {
  mache("", "", false);
  EXPECT_TRUE(hk->setze_zusatz(nlohmann::ordered_json{{"halten", "f6"}}));
  EXPECT_FALSE(hk->discord_windows_state());
  hk->start();
  tipp(F6);
  EXPECT_EQ(ohne_erkannt(), (Signale{"zusatz+ halten", "zusatz- halten"}));
  hk->stop();
  EXPECT_FALSE(hk->discord_windows_state());
}

// A restart forgets the held keys; what was active ends with its signal
// first, so no recording stays open.
TEST_F(HotkeysTest, ARestartEndsHeldShortcutsWithTheirReleaseSignals) {
  mache("left windows+left alt", "");
  hk->setze_zusatz(nlohmann::ordered_json{{"halten", "f6"}});
  druck(VK_LWIN);
  druck(VK_LMENU);
  druck(F6);
  abholen();
  hk->rebind("left windows+left alt", "");
  EXPECT_EQ(abholen(), (Signale{"erkannt ptt aus", "ptt_released", "erkannt halten aus", "zusatz- halten"}));
  los(VK_LMENU);
  los(F6);
  EXPECT_EQ(abholen(), Signale{});
}

TEST_F(HotkeysTest, KombiBelegtComparesKeySets) {
  mache("left windows+left alt", "win+space", false);
  hk->setze_zusatz(nlohmann::ordered_json{{"halten", "f6"}});
  hk->setze_zusatz_fest("stopp", "f8");
  struct Fall {
    nlohmann::json kombi;
    bool belegt;
  };
  for (const Fall& f : std::vector<Fall>{{"", true},
                                         {"mouse_left", true},
                                         {42, true},
                                         {"left windows+space", true},
                                         {"alt+win", true},
                                         {"F6", true},
                                         {"f8", false},
                                         {"ctrl+f6", false}}) {
    EXPECT_EQ(hk->kombi_belegt(f.kombi), f.belegt) << f.kombi.dump();
  }
}

TEST_F(HotkeysTest, ErkanntNeedsABackendWithTheFeedbackSignal) {
  mache("", "", false);
  QObject ohne;
  EXPECT_FALSE(hk->erkannt_verbinden(nullptr));
  EXPECT_FALSE(hk->erkannt_verbinden(&ohne));
}

// The desktop's input, with a key state that can be made to fail.
class KippendeEingabe final : public InputApi {
 public:
  explicit KippendeEingabe(std::shared_ptr<InputApi> echt) : echt_(std::move(echt)) {}
  std::atomic<bool> kaputt{false};

  Result<std::uint32_t> send_input(std::uint32_t n, const INPUT* in, std::int32_t size) override {
    return echt_->send_input(n, in, size);
  }
  std::int16_t get_async_key_state(int vk) override {
    if (kaputt) throw std::runtime_error("key state");
    return echt_->get_async_key_state(vk);
  }
  std::int16_t get_physical_key_state(int vk) override { return echt_->get_physical_key_state(vk); }
  std::uint32_t map_virtual_key(std::uint32_t c, std::uint32_t t) override { return echt_->map_virtual_key(c, t); }
  std::int16_t vk_key_scan(char16_t ch) override { return echt_->vk_key_scan(ch); }
  std::int32_t to_unicode(std::uint32_t vk, const std::array<std::uint8_t, 256>& s, std::u16string& out) override {
    return echt_->to_unicode(vk, s, out);
  }
  HookId set_keyboard_hook(KeyboardHookProc p) override { return echt_->set_keyboard_hook(std::move(p)); }
  HookId set_mouse_hook(MouseHookProc p) override { return echt_->set_mouse_hook(std::move(p)); }
  bool unhook(HookId id) override { return echt_->unhook(id); }

 private:
  std::shared_ptr<InputApi> echt_;
};

TEST_F(HotkeysTest, AnErrorInTheHookIsReportedUnderItsContextAndTheHookRunsOn) {
  auto kippend = std::make_shared<KippendeEingabe>(desk.input());
  eingabe = kippend;
  std::vector<std::string> gemeldet;
  std::mutex m;
  setze_protokoll([&](std::string_view kontext, std::exception_ptr) {
    std::lock_guard guard(m);
    gemeldet.emplace_back(kontext);
  });
  mache("", "f5");
  kippend->kaputt = true;
  tipp(F5);
  EXPECT_TRUE(_vk_unten(kippend.get(), F5));  // what cannot be asked counts as down
  kippend->kaputt = false;
  tipp(F5);
  setze_protokoll({});
  EXPECT_EQ(gemeldet, (std::vector<std::string>{"hotkey_druck", "hotkey_loslassen"}));
  EXPECT_EQ(ohne_erkannt(), Signale{"toggle"});
}

TEST(VkUnten, TrueWithoutAnInputFacility) {
  EXPECT_TRUE(_vk_unten(nullptr, VK_LWIN));
  sim::Desktop desk;
  EXPECT_FALSE(_vk_unten(desk.input().get(), VK_LWIN));
  desk.user_key(VK_LWIN, true);
  EXPECT_TRUE(_vk_unten(desk.input().get(), VK_LWIN));
}

}  // namespace
}  // namespace quorvel::hotkeys::test
