#include <gtest/gtest.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QWindow>

#include "chrome_desktop.h"
#include "gui_app.h"
#include "ui/shell/win_chrome/filter.h"

namespace quorvel::ui_qml::testfakes {
namespace {

using namespace platform;

constexpr std::intptr_t punkt(int x, int y) {
  return static_cast<std::intptr_t>((static_cast<std::uint32_t>(y) & 0xFFFF) << 16 |
                                    (static_cast<std::uint32_t>(x) & 0xFFFF));
}

// One frameless window at (100, 100, 1300, 1000) with the main window's
// callbacks recorded.
class Filter : public ::testing::Test {
 protected:
  void SetUp() override {
    fenster.setMinimumSize(QSize(400, 300));
    h = desktop.adopt(fenster);
    filter = installiere(fenster);
  }
  win_chrome::Filter installiere(QWindow& w, bool mit_zustand = true) {
    win_chrome::InstallOptionen o;
    if (mit_zustand) o.on_state = [this] { ++zustaende; };
    o.get_maxbutton = [this] { return maxknopf; };
    o.on_hover = [this](bool an) { hover.push_back(an); };
    o.on_maxclick = [this] { ++klicks; };
    return win_chrome::install(*QCoreApplication::instance(), w, [this] { return ausnahmen; }, o);
  }
  sim::Answer sende(std::uint32_t msg, std::uintptr_t wp = 0, std::intptr_t lp = 0) {
    return desktop.chrome.send_message(h, msg, wp, lp);
  }
  std::intptr_t zone(int x, int y) { return sende(WM_NCHITTEST, 0, punkt(x, y)).result; }

  bool app = (testing::gui_app(), true);
  ChromeDesktop desktop;
  QWindow fenster;
  win_chrome::Hwnd h = 0;
  std::vector<QRectF> ausnahmen{QRectF(1000, 0, 200, 44)};
  std::optional<QRectF> maxknopf = QRectF(1062, 0, 46, 44);
  int zustaende = 0, klicks = 0;
  std::vector<bool> hover;
  win_chrome::Filter filter;
};

TEST_F(Filter, InstallingGivesTheStylesAndTheFrame) {
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(win_chrome::stile_fehlen(desktop.chrome.style_of(h)), 0);
  ASSERT_TRUE(desktop.chrome.margins_of(h).has_value());
  EXPECT_EQ(desktop.chrome.corner_of(h), DWMWCP_ROUND);
  // A handle that names no window: installed, inert.
  QWindow erfunden;
  auto leer = installiere(erfunden);
  EXPECT_NE(leer, nullptr);
  platform::SimulatedDesktopScope ohne(nullptr);
  EXPECT_EQ(installiere(erfunden), nullptr) << "no native windows here";
}

TEST_F(Filter, OnlyItsOwnWindowsMessagesOfTheWindowsKind) {
  MSG fremd{h + 2, WM_NCHITTEST, 0, punkt(150, 120), 0, POINT{0, 0}, 0};
  MSG eigen{h, WM_NCHITTEST, 0, punkt(150, 120), 0, POINT{0, 0}, 0};
  qintptr antwort = 0;
  EXPECT_FALSE(filter->nativeEventFilter("windows_generic_MSG", &fremd, &antwort));
  EXPECT_FALSE(filter->nativeEventFilter("xcb_generic_event_t", &eigen, &antwort));
  EXPECT_FALSE(filter->nativeEventFilter("windows_generic_MSG", nullptr, &antwort));
  EXPECT_TRUE(hover.empty());
  EXPECT_TRUE(filter->nativeEventFilter("windows_generic_MSG", &eigen, &antwort));
  EXPECT_EQ(antwort, HTCAPTION);
}

TEST_F(Filter, EveryRowAnswersOrPassesOn) {
  struct Fall {
    const char* was;
    std::uint32_t msg;
    std::uintptr_t wp;
    std::intptr_t lp;
    bool handled;
    std::intptr_t result;
  };
  for (const Fall& f : {
           Fall{"hit test caption", WM_NCHITTEST, 0, punkt(600, 120), true, HTCAPTION},
           Fall{"hit test button", WM_NCHITTEST, 0, punkt(1180, 120), true, HTMAXBUTTON},
           Fall{"hit test content", WM_NCHITTEST, 0, punkt(600, 500), true, HTCLIENT},
           Fall{"leave", WM_NCMOUSELEAVE, 0, 0, false, 0},
           Fall{"press on the caption drags", WM_NCLBUTTONDOWN, HTCAPTION, 0, false, 0},
           Fall{"press on the button", WM_NCLBUTTONDOWN, HTMAXBUTTON, 0, true, 0},
           Fall{"capture change", WM_CAPTURECHANGED, 0, 0, false, 0},
           Fall{"release on the button", WM_NCLBUTTONUP, HTMAXBUTTON, 0, true, 0},
           Fall{"frame calculation, converting form", WM_NCCALCSIZE, 0, 0, false, 0},
           Fall{"frame calculation", WM_NCCALCSIZE, 1, 0, true, 0},
           Fall{"size", WM_SIZE, 0, 0, false, 0},
           Fall{"move", WM_MOVE, 0, 0, false, 0},
           Fall{"display", WM_DISPLAYCHANGE, 32, 0, false, 0},
           Fall{"minimise command", WM_SYSCOMMAND, SC_MINIMIZE, 0, false, 0},
           Fall{"Alt+Space as a character", WM_SYSCHAR, VK_SPACE, 0, true, 0},
           Fall{"Alt+Space as a key menu", WM_SYSCOMMAND, SC_KEYMENU, VK_SPACE, true, 0},
           Fall{"right click on content", WM_NCRBUTTONUP, HTCLIENT, 0, false, 0},
           Fall{"anything else", WM_NULL, 0, 0, false, 0},
       }) {
    const sim::Answer a = sende(f.msg, f.wp, f.lp);
    EXPECT_EQ(a.handled, f.handled) << f.was;
    if (f.handled) {
      EXPECT_EQ(a.result, f.result) << f.was;
    }
  }
  EXPECT_TRUE(win_chrome::ist_minimiert(h)) << "the minimise went on to Windows";
}

TEST_F(Filter, HoverIsReportedOnChangesAndTheLeaveIsAskedFor) {
  zone(1170, 120);  // onto the button
  zone(1175, 130);  // within
  zone(600, 120);   // off
  zone(1170, 120);
  sende(WM_NCMOUSELEAVE);  // leaving over the top right corner
  EXPECT_EQ(hover, (std::vector<bool>{true, false, true, false}));
  EXPECT_EQ(desktop.desktop->trace().count("track"), 2u) << "once per lighting up";
}

TEST_F(Filter, AClickIsAPressAndAReleaseOnTheButton) {
  enum Schritt { druck, los_drauf, los_daneben, fang };
  struct Fall {
    std::vector<Schritt> folge;
    int klicks;
  };
  for (const Fall& f : {Fall{{druck, los_drauf}, 1}, Fall{{druck, los_daneben}, 0},
                        Fall{{druck, los_daneben, los_drauf}, 1}, Fall{{los_drauf}, 0},
                        Fall{{druck, fang, los_drauf}, 0}, Fall{{druck, los_drauf, los_drauf}, 1}}) {
    klicks = 0;
    sende(WM_CAPTURECHANGED);
    for (Schritt s : f.folge) {
      switch (s) {
        case druck: EXPECT_TRUE(sende(WM_NCLBUTTONDOWN, HTMAXBUTTON).handled); break;
        case los_drauf: EXPECT_TRUE(sende(WM_NCLBUTTONUP, HTMAXBUTTON).handled); break;
        case los_daneben: EXPECT_FALSE(sende(WM_NCLBUTTONUP, HTCAPTION).handled); break;
        case fang: sende(WM_CAPTURECHANGED); break;
      }
    }
    EXPECT_EQ(klicks, f.klicks) << f.folge.size();
  }
}

TEST_F(Filter, AStyleChangeKeepsTheRequiredBitsButNotInTheExtendedStyle) {
  // A Qt window-flags change rewrites the whole style.
  desktop.chrome.set_window_long_ptr(h, GWL_STYLE, static_cast<std::int32_t>(0x86000000));
  EXPECT_EQ(desktop.chrome.style_of(h), 0x86CF0000u);
  desktop.chrome.set_window_long_ptr(h, GWL_EXSTYLE, 0x100);
  EXPECT_EQ(desktop.chrome.get_window_long_ptr(h, GWL_EXSTYLE).value, 0x100);
}

TEST_F(Filter, MaximisingFillsTheWorkAreaAndSparesAHiddenTaskbar) {
  auto gui = desktop.desktop->gui();
  gui->set_monitors({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}}, {{1920, 0, 3840, 1200}, {1920, 0, 3840, 1200}}});
  ASSERT_TRUE(win_chrome::maximieren(h));
  EXPECT_EQ(desktop.rect(h).bottom, 1040) << "a normal taskbar: the work area";
  win_chrome::wiederherstellen(h);
  // The second monitor has an auto-hiding bar at the bottom.
  desktop.chrome.add_auto_hide_bar({1920, 0, 3840, 1200}, ABE_BOTTOM);
  gui->place(h, {2000, 100, 2900, 800});
  MINMAXINFO mmi{};
  sende(WM_GETMINMAXINFO, 0, reinterpret_cast<std::intptr_t>(&mmi));
  EXPECT_EQ(mmi.ptMaxPosition.x, 0) << "relative to that monitor";
  EXPECT_EQ(mmi.ptMaxSize.y, 1199);
  EXPECT_EQ(mmi.ptMinTrackSize.x, 400);
  EXPECT_EQ(mmi.ptMinTrackSize.y, 300);
  ASSERT_TRUE(win_chrome::maximieren(h));
  const RECT r = desktop.rect(h);
  EXPECT_EQ(r.left, 1920);
  EXPECT_EQ(r.bottom, 1199);
  EXPECT_FALSE(win_chrome::ist_vollbild(h));
}

TEST_F(Filter, AProposedRectangleGivesUpThePixelOnlyWhenMaximised) {
  desktop.desktop->gui()->set_monitors({{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}}});
  desktop.chrome.add_auto_hide_bar({0, 0, 1920, 1080}, ABE_LEFT);
  const auto vorschlag = [&](std::uint32_t flags) {
    WINDOWPOS pos{h, 0, -8, -8, 1936, 1096, flags};
    sende(WM_WINDOWPOSCHANGING, 0, reinterpret_cast<std::intptr_t>(&pos));
    return pos;
  };
  EXPECT_EQ(vorschlag(0).x, -8) << "not maximised: untouched";
  ASSERT_TRUE(win_chrome::maximieren(h));
  EXPECT_EQ(desktop.rect(h).left, 1);
  EXPECT_EQ(vorschlag(SWP_NOSIZE).x, -8);
  const WINDOWPOS p = vorschlag(SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(p.x, 1) << "the origin taken from the monitor";
  EXPECT_EQ(p.y, 0);
  EXPECT_EQ(p.cx, 1935) << "the overhang goes on that side";
  EXPECT_EQ(p.flags, SWP_NOZORDER) << "the position is applied";
}

TEST_F(Filter, ABurstOfSizesOrdersOneRecheck) {
  for (int i = 0; i < 20; ++i) sende(WM_SIZE);
  EXPECT_EQ(zustaende, 20);
  EXPECT_EQ(desktop.chrome.posted(), 1u);
  EXPECT_EQ(desktop.chrome.deliver_posted(), 1);
  EXPECT_EQ(zustaende, 20) << "nothing changed: not reported";
  sende(WM_MOVE);
  EXPECT_EQ(desktop.chrome.posted(), 1u) << "its arrival allowed the next";
  desktop.chrome.deliver_posted();
  // A failed post leaves nothing pending, so the next message orders anew.
  desktop.chrome.fail_posts(true);
  sende(WM_SIZE);
  desktop.chrome.fail_posts(false);
  sende(WM_SIZE);
  EXPECT_EQ(desktop.chrome.posted(), 1u);
}

TEST_F(Filter, TheRecheckReportsATakenBackPresumption) {
  ASSERT_TRUE(win_chrome::vollbild_ein(h));
  desktop.chrome.deliver_posted();
  zustaende = 0;
  desktop.desktop->gui()->place(h, {0, 1040, 160, 1080});  // mid-restore
  zone(10, 1050);  // a hit test presumes it out
  ASSERT_FALSE(win_chrome::ist_vollbild(h));
  desktop.desktop->gui()->place(h, {0, 0, 1920, 1080});
  sende(WM_SIZE);
  EXPECT_EQ(zustaende, 1);
  desktop.chrome.deliver_posted();
  EXPECT_EQ(zustaende, 2);
  EXPECT_TRUE(win_chrome::ist_vollbild(h));
  EXPECT_EQ(zone(5, 5), HTCLIENT) << "fullscreen: content everywhere";
}

TEST_F(Filter, TheMenuOpensAtTheClickOrBelowTheTitleBarAndOnlyOnce) {
  desktop.desktop->gui()->place(h, {-1800, -50, -600, 850});  // a monitor left of and above the primary
  ASSERT_TRUE(sende(WM_NCRBUTTONUP, HTCAPTION, punkt(-1500, -30)).handled);
  EXPECT_TRUE(sende(WM_SYSKEYDOWN, VK_SPACE).handled);
  // A gesture inside the open menu's own loop opens no second one.
  desktop.chrome.script_menu(0, [&] { EXPECT_TRUE(sende(WM_SYSKEYDOWN, VK_SPACE).handled); });
  sende(WM_NCRBUTTONUP, HTCAPTION, punkt(-1000, 0));
  const auto menues = desktop.chrome.menus_shown();
  ASSERT_EQ(menues.size(), 3u);
  EXPECT_EQ(menues[0].x, -1500);
  EXPECT_EQ(menues[0].y, -30);
  EXPECT_EQ(menues[1].x, -1800);
  EXPECT_EQ(menues[1].y, -50 + 44);
  // A hit test at negative screen coordinates reads signed words.
  EXPECT_EQ(zone(-1795, 200), HTLEFT);
  // After the menu, a new gesture opens it again.
  sende(WM_SYSKEYDOWN, VK_SPACE);
  EXPECT_EQ(desktop.chrome.menus_shown().size(), 4u);
}

TEST_F(Filter, FullscreenCommandsFromTheMenu) {
  ASSERT_TRUE(win_chrome::vollbild_ein(h));
  zustaende = 0;
  EXPECT_TRUE(sende(WM_SYSCOMMAND, SC_MAXIMIZE).handled);
  EXPECT_TRUE(sende(WM_SYSCOMMAND, SC_MOVE).handled);
  EXPECT_TRUE(win_chrome::ist_vollbild(h));
  // Restore from the menu is the way out.
  desktop.chrome.script_menu(SC_RESTORE);
  sende(WM_SYSKEYDOWN, VK_SPACE);
  ASSERT_EQ(desktop.chrome.menus_shown().back().items.at(SC_MOVE), MF_GRAYED);
  desktop.chrome.deliver_posted();
  EXPECT_FALSE(win_chrome::ist_vollbild(h));
  EXPECT_EQ(desktop.rect(h).left, 100);
  EXPECT_GE(zustaende, 1);
  // A minimised fullscreen window restores through Windows.
  ASSERT_TRUE(win_chrome::vollbild_ein(h));
  ASSERT_TRUE(win_chrome::minimieren(h));
  EXPECT_FALSE(sende(WM_SYSCOMMAND, SC_RESTORE).handled);
  EXPECT_FALSE(win_chrome::ist_minimiert(h));
  desktop.chrome.deliver_posted();
  EXPECT_TRUE(win_chrome::ist_vollbild(h));
}

TEST_F(Filter, ADisplayChangeMovesAFullscreenWindowOntoItsMonitor) {
  ASSERT_TRUE(win_chrome::vollbild_ein(h));
  desktop.chrome.deliver_posted();
  zustaende = 0;
  desktop.desktop->gui()->set_monitors({{{0, 0, 2560, 1440}, {0, 0, 2560, 1400}}});
  sende(WM_DPICHANGED, 0x00780078, 0);
  EXPECT_EQ(desktop.rect(h).right, 2560);
  EXPECT_GE(zustaende, 1);
  EXPECT_EQ(desktop.chrome.posted(), 1u);
  // Qt then lays it onto the suggested rectangle; the re-check follows again.
  desktop.desktop->gui()->place(h, {0, 0, 1700, 1000});
  desktop.chrome.deliver_posted();
  EXPECT_EQ(desktop.rect(h).bottom, 1440);
  EXPECT_TRUE(win_chrome::ist_vollbild(h));
}

TEST_F(Filter, TwoWindowsTwoFiltersOneMessageNumber) {
  QWindow zweites;
  const auto h2 = desktop.adopt(zweites, {200, 200, 600, 500});
  auto filter2 = installiere(zweites, false);  // as the notes window: no state report
  EXPECT_FALSE(desktop.chrome.send_message(h2, WM_SIZE, 0, 0).handled);
  EXPECT_EQ(zustaende, 0);
  sende(WM_SIZE);
  EXPECT_EQ(zustaende, 1);
  EXPECT_EQ(desktop.chrome.posted(), 2u) << "each its own pending re-check";
  EXPECT_EQ(desktop.chrome.deliver_posted(), 2);
  EXPECT_EQ(desktop.chrome.send_message(h2, WM_NCHITTEST, 0, punkt(203, 400)).result, HTLEFT);
}

TEST_F(Filter, FailingCallbacksChangeNoAnswer) {
  win_chrome::InstallOptionen o;
  o.on_state = [] { throw std::runtime_error("weg"); };
  o.get_maxbutton = []() -> std::optional<QRectF> { throw std::runtime_error("weg"); };
  o.on_hover = [](bool) { throw std::runtime_error("weg"); };
  filter = win_chrome::install(*QCoreApplication::instance(), fenster,
                               []() -> std::vector<QRectF> { throw std::runtime_error("weg"); }, o);
  EXPECT_FALSE(sende(WM_SIZE).handled);
  EXPECT_EQ(zone(1080, 120), HTCAPTION) << "no button, no exclusions";
}

}  // namespace
}  // namespace quorvel::ui_qml::testfakes
