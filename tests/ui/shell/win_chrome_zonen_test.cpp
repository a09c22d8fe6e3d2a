#include <gtest/gtest.h>

#include <QWindow>

#include "chrome_desktop.h"
#include "gui_app.h"

namespace quorvel::ui_qml::testfakes {
namespace {

using namespace platform;
using win_chrome::hittest_zone;
using win_chrome::ZonenOptionen;

// A 1200 x 900 window with the main window's measures: edges 6, corners 10,
// title bar 44.
std::intptr_t zone(int x, int y, double dpr, bool maximiert = false, ZonenOptionen o = {}) {
  o.dpr = dpr;
  if (!o.ecke) o.ecke = 10;
  return hittest_zone(x, y, 1200, 900, 6, 44, maximiert, o);
}

TEST(HitTestZone, TheGridAtThreeRatios) {
  struct Fall {
    double dpr;
    int x, y;
    std::intptr_t zone;
  };
  // At 1.0: edge 6, corner 10, title 44; at 1.25: 7, 12, 55; at 1.5: 9, 15, 66.
  for (const Fall& f : {Fall{1.0, 9, 9, HTTOPLEFT}, Fall{1.0, 10, 5, HTTOP}, Fall{1.0, 10, 6, HTCAPTION},
                        Fall{1.0, 600, 43, HTCAPTION}, Fall{1.0, 600, 44, HTCLIENT}, Fall{1.0, 1193, 500, HTCLIENT},
                        Fall{1.0, 1194, 500, HTRIGHT}, Fall{1.0, 5, 895, HTBOTTOMLEFT},
                        Fall{1.25, 11, 11, HTTOPLEFT}, Fall{1.25, 12, 6, HTTOP}, Fall{1.25, 12, 7, HTCAPTION},
                        Fall{1.25, 600, 54, HTCAPTION}, Fall{1.25, 600, 55, HTCLIENT}, Fall{1.25, 6, 500, HTLEFT},
                        Fall{1.25, 7, 500, HTCLIENT}, Fall{1.25, 1188, 888, HTBOTTOMRIGHT},
                        Fall{1.5, 14, 14, HTTOPLEFT}, Fall{1.5, 15, 5, HTTOP}, Fall{1.5, 15, 9, HTCAPTION},
                        Fall{1.5, 1190, 500, HTCLIENT}, Fall{1.5, 1191, 500, HTRIGHT},
                        Fall{1.5, 1185, 14, HTTOPRIGHT}, Fall{1.5, 600, 66, HTCLIENT}, Fall{1.5, 600, 891, HTBOTTOM}}) {
    EXPECT_EQ(zone(f.x, f.y, f.dpr), f.zone) << f.dpr << " at " << f.x << "," << f.y;
  }
}

TEST(HitTestZone, StateButtonsAndExclusions) {
  const QRectF knopf(1062, 0, 46, 44);
  const ZonenOptionen mit_knopf{.ausnahmen = {QRectF(1000, 0, 200, 44)}, .maxknopf = knopf};
  struct Fall {
    const char* was;
    std::intptr_t ist, soll;
  };
  for (const Fall& f : {
           // Maximised: no grips anywhere, the corner is title bar.
           Fall{"maximised corner", zone(0, 0, 1.0, true), HTCAPTION},
           Fall{"maximised edge", zone(3, 500, 1.0, true), HTCLIENT},
           // Fullscreen: content everywhere, the button too.
           Fall{"fullscreen corner", zone(0, 0, 1.0, false, {.vollbild = true}), HTCLIENT},
           Fall{"fullscreen button", zone(1080, 20, 1.0, false, {.maxknopf = knopf, .vollbild = true}), HTCLIENT},
           // The button's right border is inclusive, and it wins over the
           // exclusion it lies in.
           Fall{"button border", zone(1108, 20, 1.0, false, mit_knopf), HTMAXBUTTON},
           Fall{"beside the button", zone(1109, 20, 1.0, false, {.maxknopf = knopf}), HTCAPTION},
           Fall{"rest of the exclusion", zone(1150, 20, 1.0, false, mit_knopf), HTCLIENT},
           Fall{"button at 1.5", hittest_zone(1620, 30, 1800, 1350, 6, 44, false, {.maxknopf = knopf, .dpr = 1.5}),
                HTMAXBUTTON},
           // The grips win over the buttons near the top right corner.
           Fall{"corner over exclusion", zone(1195, 2, 1.0, false, mit_knopf), HTTOPRIGHT},
           Fall{"edge over exclusion", zone(1100, 3, 1.0, false, mit_knopf), HTTOP},
           // A button of no width is none; an exclusion of no width still
           // holds its own left line.
           Fall{"flat button", zone(1062, 20, 1.0, false, {.maxknopf = QRectF(1062, 0, 0, 44)}), HTCAPTION},
           Fall{"flat exclusion", zone(300, 20, 1.0, false, {.ausnahmen = {QRectF(300, 0, 0, 44)}}), HTCLIENT},
           // Without a corner size the corner is as wide as the edge.
           Fall{"no corner size", hittest_zone(8, 8, 1200, 900, 6, 44, false), HTCAPTION},
           Fall{"no corner size, edge", hittest_zone(5, 8, 1200, 900, 6, 44, false), HTLEFT},
       }) {
    EXPECT_EQ(f.ist, f.soll) << f.was;
  }
}

TEST(WindowMenu, EntriesCommandsAndGestures) {
  using E = std::vector<std::pair<std::uint32_t, bool>>;
  const E normal{{SC_RESTORE, false}, {SC_MOVE, true},     {SC_SIZE, true},
                 {SC_MINIMIZE, true}, {SC_MAXIMIZE, true}, {SC_CLOSE, true}};
  const E fest{{SC_RESTORE, true},  {SC_MOVE, false},     {SC_SIZE, false},
               {SC_MINIMIZE, true}, {SC_MAXIMIZE, false}, {SC_CLOSE, true}};
  EXPECT_EQ(win_chrome::systemmenue_eintraege(false), normal);
  EXPECT_EQ(win_chrome::systemmenue_eintraege(true), fest);
  EXPECT_EQ(win_chrome::systemmenue_eintraege(false, true), fest);
  EXPECT_EQ(win_chrome::systemmenue_eintraege(true, true), fest);

  using win_chrome::Befehl;
  using win_chrome::systemmenue_befehl;
  EXPECT_EQ(systemmenue_befehl(0xF122, true), Befehl::vollbild_aus) << "low bits are masked";
  for (std::uint32_t c : {SC_MOVE, SC_SIZE, SC_MAXIMIZE}) EXPECT_EQ(systemmenue_befehl(c, true), Befehl::schlucken);
  for (std::uint32_t c : {SC_MINIMIZE, SC_CLOSE, SC_KEYMENU}) EXPECT_FALSE(systemmenue_befehl(c, true));
  for (std::uint32_t c : {SC_RESTORE, SC_MOVE, SC_MAXIMIZE}) {
    EXPECT_FALSE(systemmenue_befehl(c, false));
    EXPECT_FALSE(systemmenue_befehl(c, true, true)) << "minimised: Windows restores it";
  }

  using win_chrome::Geste;
  using win_chrome::systemmenue_geste;
  EXPECT_EQ(systemmenue_geste(WM_NCRBUTTONUP, HTCAPTION, 0), Geste::rechtsklick);
  EXPECT_FALSE(systemmenue_geste(WM_NCRBUTTONUP, HTCLIENT, 0));
  EXPECT_FALSE(systemmenue_geste(0x00A4 /* WM_NCRBUTTONDOWN */, HTCAPTION, 0));
  EXPECT_EQ(systemmenue_geste(WM_SYSKEYDOWN, VK_SPACE, 0), Geste::tastatur);
  EXPECT_FALSE(systemmenue_geste(WM_SYSKEYDOWN, 0x73 /* F4 */, 0));
  EXPECT_EQ(systemmenue_geste(WM_SYSCHAR, VK_SPACE, 0), Geste::schlucken);
  EXPECT_EQ(systemmenue_geste(WM_SYSCOMMAND, SC_KEYMENU, VK_SPACE), Geste::schlucken);
  EXPECT_FALSE(systemmenue_geste(WM_SYSCOMMAND, SC_KEYMENU, 0)) << "a plain Alt or F10";
}

class WindowMenuShown : public ::testing::Test {
 protected:
  void SetUp() override {
    h = desktop.adopt(fenster, {100, 100, 1300, 1000}, QT_RAHMENLOS | win_chrome::PFLICHT_STILE);
  }
  bool app = (testing::gui_app(), true);  // before any window
  ChromeDesktop desktop;
  QWindow fenster;
  win_chrome::Hwnd h = 0;
};

TEST_F(WindowMenuShown, GreysForTheStateAndPostsTheChoice) {
  ASSERT_TRUE(win_chrome::maximieren(h));
  desktop.chrome.script_menu(SC_RESTORE);
  EXPECT_TRUE(win_chrome::systemmenue_zeigen(h, 300, 400));
  const auto gezeigt = desktop.chrome.menus_shown();
  ASSERT_EQ(gezeigt.size(), 1u);
  EXPECT_EQ(gezeigt[0].x, 300);
  EXPECT_EQ(gezeigt[0].y, 400);
  EXPECT_EQ(gezeigt[0].flags, TPM_RETURNCMD | TPM_RIGHTBUTTON);
  const std::map<std::uint32_t, std::uint32_t> maximiert{{SC_RESTORE, MF_ENABLED}, {SC_MOVE, MF_GRAYED},
                                                         {SC_SIZE, MF_GRAYED},     {SC_MINIMIZE, MF_ENABLED},
                                                         {SC_MAXIMIZE, MF_GRAYED}, {SC_CLOSE, MF_ENABLED}};
  EXPECT_EQ(gezeigt[0].items, maximiert);
  EXPECT_EQ(desktop.chrome.menu_default(h), SC_CLOSE);
  // The choice arrives after the menu closed, as a native title bar sends it.
  EXPECT_TRUE(win_chrome::ist_maximiert(h));
  EXPECT_EQ(desktop.chrome.deliver_posted(), 1);
  EXPECT_FALSE(win_chrome::ist_maximiert(h));
  // Dismissed: shown, nothing posted.
  EXPECT_TRUE(win_chrome::systemmenue_zeigen(h, 0, 0));
  EXPECT_EQ(desktop.chrome.posted(), 0u);
  EXPECT_EQ(desktop.chrome.menus_shown()[1].items.at(SC_RESTORE), MF_GRAYED);
}

TEST_F(WindowMenuShown, NoHandleNoWindowAndLeaveTracking) {
  EXPECT_FALSE(win_chrome::systemmenue_zeigen(0, 1, 1));
  EXPECT_FALSE(win_chrome::maus_verfolgen(0));
  EXPECT_TRUE(desktop.chrome.menus_shown().empty());
  ASSERT_TRUE(win_chrome::maus_verfolgen(h));
  const auto verfolgt = desktop.desktop->trace().of_kind("track");
  ASSERT_EQ(verfolgt.size(), 1u);
  EXPECT_EQ(verfolgt[0].detail, "0x12") << "TME_LEAVE | TME_NONCLIENT";
  platform::SimulatedDesktopScope ohne(nullptr);
  EXPECT_FALSE(win_chrome::systemmenue_zeigen(h, 1, 1));
  EXPECT_FALSE(win_chrome::maus_verfolgen(h));
}

}  // namespace
}  // namespace quorvel::ui_qml::testfakes
