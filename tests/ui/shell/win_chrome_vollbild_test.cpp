#include <gtest/gtest.h>

#include <QWindow>

#include "chrome_desktop.h"
#include "gui_app.h"

namespace quorvel::ui_qml::testfakes {
namespace {

using namespace platform;
using win_chrome::Rechteck;

constexpr RECT LINKS{0, 0, 1920, 1080};
constexpr RECT RECHTS{1920, 0, 3840, 1200};
constexpr Rechteck LINKS_XYWH{0, 0, 1920, 1080};
constexpr Rechteck RECHTS_XYWH{1920, 0, 1920, 1200};
constexpr RECT NORMAL{100, 100, 900, 700};

bool gleich(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class Vollbild : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop.desktop->gui()->set_monitors({{LINKS, {0, 0, 1920, 1040}}, {RECHTS, {1920, 0, 3840, 1160}}});
    h = desktop.adopt(fenster, NORMAL, QT_RAHMENLOS | win_chrome::PFLICHT_STILE);
  }
  win_chrome::VollbildEintrag eintrag() const { return win_chrome::vollbild_eintrag(h).value(); }
  RECT rect() { return desktop.rect(h); }
  // Someone else (Qt, a window manager, Windows mid-move) lays the window there.
  void lege(RECT r) { desktop.desktop->gui()->place(h, r); }

  bool app = (testing::gui_app(), true);
  ChromeDesktop desktop;
  QWindow fenster;
  win_chrome::Hwnd h = 0;
};

TEST_F(Vollbild, AWindowNeverPutThereIsNotAndNothingActsOnIt) {
  lege(LINKS);  // covering its monitor is not enough
  EXPECT_FALSE(win_chrome::ist_vollbild(h));
  EXPECT_FALSE(win_chrome::vollbild_nachpruefen(h));
  EXPECT_FALSE(win_chrome::vollbild_nachfuehren(h));
  EXPECT_FALSE(win_chrome::vollbild_schirm_wechselte(h));
  EXPECT_FALSE(win_chrome::vollbild_eintrag(h).has_value());
  EXPECT_TRUE(gleich(rect(), LINKS));
  // Nor a maximised window on a monitor whose work area is the whole monitor.
  desktop.desktop->gui()->set_monitors({{LINKS, LINKS}});
  lege(NORMAL);
  ASSERT_TRUE(win_chrome::maximieren(h));
  EXPECT_TRUE(gleich(rect(), LINKS));
  EXPECT_FALSE(win_chrome::ist_vollbild(h));
}

TEST_F(Vollbild, EnteringFromMaximisedAndLeavingBackToIt) {
  ASSERT_TRUE(win_chrome::maximieren(h));
  ASSERT_TRUE(win_chrome::vollbild_ein(h));
  EXPECT_TRUE(gleich(rect(), LINKS));
  EXPECT_FALSE(win_chrome::ist_maximiert(h));
  EXPECT_TRUE(win_chrome::ist_vollbild(h));
  EXPECT_EQ(desktop.chrome.corner_of(h), DWMWCP_DONOTROUND);
  EXPECT_EQ(eintrag().schirm, LINKS_XYWH);
  // Entering again keeps the first way back, not the screen-sized one.
  ASSERT_TRUE(win_chrome::vollbild_ein(h));
  EXPECT_EQ(eintrag().lage.showCmd, 3u) << "maximised";
  EXPECT_TRUE(gleich(eintrag().lage.rcNormalPosition, NORMAL));
  ASSERT_TRUE(win_chrome::vollbild_umschalten(h));
  EXPECT_FALSE(win_chrome::vollbild_eintrag(h).has_value());
  EXPECT_TRUE(win_chrome::ist_maximiert(h));
  EXPECT_EQ(desktop.chrome.corner_of(h), DWMWCP_ROUND);
  win_chrome::wiederherstellen(h);
  EXPECT_TRUE(gleich(rect(), NORMAL));
}

TEST_F(Vollbild, MovedFromOutsideThePresumptionAndTheVerdict) {
  ASSERT_TRUE(win_chrome::vollbild_ein(h));
  lege({4, 0, 1924, 1080});  // a window manager shifted it
  EXPECT_FALSE(win_chrome::ist_vollbild(h));
  EXPECT_FALSE(eintrag().aktiv);
  EXPECT_FALSE(eintrag().verlassen) << "the query only presumes";
  EXPECT_FALSE(win_chrome::vollbild_nachpruefen(h)) << "already reported out";
  EXPECT_TRUE(eintrag().verlassen);
  EXPECT_FALSE(win_chrome::vollbild_schirm_wechselte(h));
  EXPECT_FALSE(win_chrome::vollbild_nachfuehren(h));
  // The way back still holds.
  ASSERT_TRUE(win_chrome::vollbild_aus(h));
  EXPECT_TRUE(gleich(rect(), NORMAL));
}

TEST_F(Vollbild, MaximisedFromOutsideEndsItForGood) {
  ASSERT_TRUE(win_chrome::vollbild_ein(h));
  ASSERT_TRUE(win_chrome::maximieren(h));
  EXPECT_FALSE(win_chrome::ist_vollbild(h));
  EXPECT_TRUE(eintrag().verlassen);
  EXPECT_FALSE(win_chrome::vollbild_nachfuehren(h));
  EXPECT_FALSE(win_chrome::vollbild_schirm_wechselte(h));
}

TEST_F(Vollbild, AMinimisedWindowKeepsItAndTheTaskbarRestoreConfirmsIt) {
  ASSERT_TRUE(win_chrome::vollbild_ein(h));
  ASSERT_TRUE(win_chrome::vollbild_schirm_wechselte(h));
  ASSERT_TRUE(win_chrome::minimieren(h));
  EXPECT_TRUE(win_chrome::ist_vollbild(h));
  EXPECT_FALSE(win_chrome::vollbild_nachpruefen(h));
  EXPECT_EQ(eintrag().schirmereignis, true) << "left alone";
  ASSERT_TRUE(win_chrome::wiederherstellen(h));
  EXPECT_TRUE(gleich(rect(), LINKS)) << "its normal placement is the fullscreen one";
  EXPECT_FALSE(win_chrome::vollbild_nachpruefen(h)) << "nothing the interface must be told";
  EXPECT_TRUE(eintrag().aktiv);
  EXPECT_FALSE(eintrag().schirmereignis.has_value());
}

TEST_F(Vollbild, APresumptionMadeMidMoveIsTakenBack) {
  ASSERT_TRUE(win_chrome::vollbild_ein(h));
  lege({0, 1040, 160, 1080});  // still the taskbar button's rectangle
  EXPECT_FALSE(win_chrome::ist_vollbild(h));
  lege(LINKS);
  EXPECT_TRUE(win_chrome::vollbild_nachpruefen(h));
  EXPECT_TRUE(eintrag().aktiv);
  EXPECT_TRUE(win_chrome::ist_vollbild(h));
}

TEST_F(Vollbild, AResolutionChangeIsFollowedAgainAfterQtMovedTheWindow) {
  ASSERT_TRUE(win_chrome::vollbild_ein(h));
  desktop.desktop->gui()->set_monitors({{{0, 0, 2560, 1440}, {0, 0, 2560, 1400}}, {RECHTS, RECHTS}});
  EXPECT_TRUE(win_chrome::ist_vollbild(h)) << "unmoved on the remembered monitor";
  ASSERT_TRUE(win_chrome::vollbild_schirm_wechselte(h));
  ASSERT_TRUE(win_chrome::vollbild_nachfuehren(h));
  EXPECT_TRUE(gleich(rect(), {0, 0, 2560, 1440}));
  lege({0, 0, 1700, 1000});  // Qt lays it onto the suggested rectangle
  EXPECT_FALSE(win_chrome::ist_vollbild(h));
  EXPECT_TRUE(win_chrome::vollbild_nachpruefen(h));
  EXPECT_TRUE(gleich(rect(), {0, 0, 2560, 1440}));
  EXPECT_FALSE(eintrag().schirmereignis.has_value()) << "consumed";
  EXPECT_TRUE(win_chrome::ist_vollbild(h));
}

TEST_F(Vollbild, AnUnpluggedMonitorIsFoundByMeasuringWithoutAnEvent) {
  lege({2000, 100, 2800, 700});
  ASSERT_TRUE(win_chrome::vollbild_ein(h));
  ASSERT_EQ(eintrag().schirm, RECHTS_XYWH);
  desktop.desktop->gui()->set_monitors({{LINKS, LINKS}});
  lege({1000, 50, 1900, 900});  // Windows moved it onto the monitor left
  // Not measurable: nothing is claimed gone, and the window is let go.
  desktop.chrome.fail_monitor_enum(true);
  EXPECT_TRUE(win_chrome::schirme().empty());
  EXPECT_FALSE(win_chrome::schirm_ist_fort(RECHTS_XYWH));
  desktop.chrome.fail_monitor_enum(false);
  EXPECT_TRUE(win_chrome::schirm_ist_fort(RECHTS_XYWH));
  EXPECT_FALSE(win_chrome::schirm_ist_fort(std::nullopt));
  EXPECT_TRUE(win_chrome::vollbild_nachpruefen(h));
  EXPECT_TRUE(gleich(rect(), LINKS));
  EXPECT_TRUE(win_chrome::ist_vollbild(h));
}

TEST_F(Vollbild, PushedOntoAnotherMonitorItStaysOnlyWhenItCoversIt) {
  ASSERT_TRUE(win_chrome::vollbild_ein(h));
  lege(RECHTS);
  EXPECT_TRUE(win_chrome::ist_vollbild(h));
  EXPECT_FALSE(win_chrome::vollbild_nachpruefen(h));
  EXPECT_EQ(eintrag().schirm, RECHTS_XYWH);
  lege({1920, 0, 3000, 1000});
  EXPECT_FALSE(win_chrome::ist_vollbild(h));
  EXPECT_FALSE(win_chrome::vollbild_nachpruefen(h));
  EXPECT_TRUE(eintrag().verlassen);
}

TEST_F(Vollbild, ALookDecidedByTheRememberedRectangleKeepsTheMark) {
  ASSERT_TRUE(win_chrome::vollbild_ein(h));
  ASSERT_TRUE(win_chrome::vollbild_schirm_wechselte(h));
  desktop.desktop->gui()->set_monitors({{{0, 0, 1600, 900}, {0, 0, 1600, 860}}, {RECHTS, RECHTS}});
  EXPECT_TRUE(win_chrome::vollbild_nachpruefen(h));
  EXPECT_TRUE(gleich(rect(), {0, 0, 1600, 900}));
  EXPECT_EQ(eintrag().schirmereignis, true);
}

TEST_F(Vollbild, NoMeasurableMonitorOrNoWayBack) {
  ASSERT_TRUE(win_chrome::maximieren(h));
  desktop.desktop->gui()->fail_monitor_info(true);
  EXPECT_FALSE(win_chrome::vollbild_ein(h));
  EXPECT_FALSE(win_chrome::ist_maximiert(h)) << "already restored";
  EXPECT_FALSE(eintrag().aktiv);
  EXPECT_FALSE(eintrag().verlassen);
  EXPECT_EQ(eintrag().lage.showCmd, 3u);
  EXPECT_EQ(win_chrome::bildschirm_rect(h), std::nullopt);
  EXPECT_EQ(win_chrome::arbeitsflaeche_fuer(h), std::nullopt);
  desktop.desktop->gui()->fail_monitor_info(false);
  win_chrome::vollbild_vergessen();
  ASSERT_TRUE(win_chrome::maximieren(h));
  EXPECT_TRUE(win_chrome::vollbild_aus(h)) << "a plain restore";
  EXPECT_FALSE(win_chrome::ist_maximiert(h));
  EXPECT_EQ(win_chrome::arbeitsflaeche_fuer(h), (Rechteck{0, 0, 1920, 1040}));
}

TEST_F(Vollbild, TheWayBackPassesToASuccessorAndDeadWindowsAreSwept) {
  EXPECT_FALSE(win_chrome::vollbild_lage_uebernehmen(h, h + 2));
  ASSERT_TRUE(win_chrome::vollbild_ein(h));
  QWindow nachfolger;
  const auto neu = desktop.adopt(nachfolger, LINKS, QT_RAHMENLOS);
  EXPECT_FALSE(win_chrome::vollbild_lage_uebernehmen(h, 0));
  ASSERT_TRUE(win_chrome::vollbild_lage_uebernehmen(h, neu));
  EXPECT_FALSE(win_chrome::vollbild_eintrag(h).has_value());
  EXPECT_FALSE(win_chrome::vollbild_eintrag(neu)->aktiv);
  ASSERT_TRUE(win_chrome::vollbild_ein(neu));
  EXPECT_TRUE(gleich(win_chrome::vollbild_eintrag(neu)->lage.rcNormalPosition, NORMAL));
  // A window that died while remembered goes at the next entry of any window.
  desktop.desktop->close_window(neu);
  ASSERT_TRUE(win_chrome::vollbild_ein(h));
  EXPECT_FALSE(win_chrome::vollbild_eintrag(neu).has_value());
}

TEST_F(Vollbild, WhileMovingItsOwnMessagesSeeItAsFullscreen) {
  ASSERT_TRUE(win_chrome::maximieren(h));
  std::vector<std::pair<std::uint32_t, bool>> gesehen;
  platform::set_native_dispatcher([&](MSG& m, std::intptr_t*) {
    gesehen.emplace_back(m.message, win_chrome::ist_vollbild(h));
    win_chrome::vollbild_nachpruefen(h);  // does nothing mid-move
    return false;
  });
  ASSERT_TRUE(win_chrome::vollbild_ein(h));
  ASSERT_FALSE(gesehen.empty());
  for (const auto& [nachricht, vollbild] : gesehen) EXPECT_TRUE(vollbild) << std::hex << nachricht;
  EXPECT_TRUE(gleich(rect(), LINKS));
}

TEST_F(Vollbild, CornersAndShadowAlsoWhereDwmRejectsTheCornerAttribute) {
  desktop.chrome.dwm_knows_corners(false);  // as Windows 10
  EXPECT_TRUE(win_chrome::rahmen_setzen(h));
  EXPECT_TRUE(win_chrome::ecken_setzen(h, false));
  const auto rand = desktop.chrome.margins_of(h);
  ASSERT_TRUE(rand.has_value());
  EXPECT_EQ(rand->cyTopHeight, 1);
  EXPECT_EQ(rand->cxLeftWidth + rand->cxRightWidth + rand->cyBottomHeight, 0);
  EXPECT_FALSE(win_chrome::rahmen_setzen(0));
  EXPECT_FALSE(win_chrome::ecken_setzen(0, true));
  platform::SimulatedDesktopScope ohne(nullptr);
  EXPECT_FALSE(win_chrome::rahmen_setzen(h));
  EXPECT_FALSE(win_chrome::vollbild_ein(h));
  EXPECT_TRUE(win_chrome::schirme().empty());
}

}  // namespace
}  // namespace quorvel::ui_qml::testfakes
