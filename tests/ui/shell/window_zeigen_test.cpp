#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QScreen>
#include <QTest>

#include "chrome_desktop.h"
#include "window_fixture.h"

namespace quorvel::ui_qml::testfakes {
namespace {

class ZeigenTest : public WindowTest {
 protected:
  void TearDown() override {
    WindowTest::TearDown();
    desktop.reset();
  }
  // `w` becomes a real native window, maximised when asked.
  void nativ(QWindow* w, bool maximiert) {
    if (!desktop) desktop.emplace();
    const auto h = desktop->adopt(*w, {100, 100, 900, 700},
                                  maximiert ? QT_RAHMENLOS | win_chrome::PFLICHT_STILE : QT_RAHMENLOS);
    if (maximiert) {
      ASSERT_TRUE(win_chrome::maximieren(h) && win_chrome::ist_maximiert(h));
    }
  }
  std::optional<ChromeDesktop> desktop;
};

win_chrome::Hwnd hwnd(QWindow* w) { return static_cast<win_chrome::Hwnd>(w->winId()); }

TEST_F(ZeigenTest, UnderTheCurtainShowingWaitsAndTheReleaseReplaysInOrder) {
  QmlWindow& w = baue();
  w.vorhang_auf();
  w.show();
  w.bring_to_front();
  QQuickWindow* haupt = w.hauptfenster_wenn_geladen();
  ASSERT_NE(haupt, nullptr);
  EXPECT_FALSE(haupt->isVisible());
  EXPECT_EQ(w.vorhang_ziel_hwnd(), hwnd(haupt));
  int gezeigt = 0;
  w.vorhang_einloesen([&] { ++gezeigt; });
  EXPECT_TRUE(haupt->isVisible());
  EXPECT_TRUE(w.isVisible());
  int zweiter = 0;
  w.vorhang_einloesen([&] { ++zweiter; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return gezeigt > 0; }, 10000));
  EXPECT_EQ(gezeigt, 1);
  EXPECT_EQ(zweiter, 0);
  w.show();  // the curtain is down: at once
  EXPECT_TRUE(haupt->isVisible());
}

TEST_F(ZeigenTest, TheFirstRecordedWindowIsTheTarget) {
  QmlWindow& w = baue();
  w.vorhang_auf();
  ASSERT_TRUE(w.show_welcome());
  w.show();
  ASSERT_NE(w.welcome(), nullptr);
  EXPECT_FALSE(w.welcome()->isVisible());
  EXPECT_EQ(w.vorhang_ziel_hwnd(), hwnd(w.welcome()));
  w.vorhang_einloesen();
  EXPECT_TRUE(w.welcome()->isVisible());
  EXPECT_TRUE(w.isVisible());
}

TEST_F(ZeigenTest, WithoutATargetTheCallbackStillRunsOnce) {
  QmlWindow& w = baue();
  w.vorhang_auf();
  int gezeigt = 0;
  w.vorhang_einloesen([&] { ++gezeigt; });
  EXPECT_FALSE(w.vorhang_ziel_hwnd().has_value());
  ASSERT_TRUE(QTest::qWaitFor([&] { return gezeigt > 0; }, 10000));
  EXPECT_EQ(gezeigt, 1);
}

TEST_F(ZeigenTest, ForegroundWithoutNativeWindowTogglesTheFlagsBack) {
  QmlWindow& w = baue();
  w._force_front(nullptr);
  QQuickWindow* haupt = w.win();
  const Qt::WindowFlags vorher = haupt->flags();
  w._force_front(haupt);
  EXPECT_EQ(haupt->flags(), vorher);
  EXPECT_TRUE(haupt->isVisible());
}

TEST_F(ZeigenTest, StylesAreRepairedOnlyOnTheMainWindowWithChrome) {
  QmlWindow& w = baue();
  ASSERT_TRUE(w.show_welcome());
  nativ(w.welcome(), false);
  w._force_front(w.welcome());
  EXPECT_EQ(desktop->chrome.style_of(hwnd(w.welcome())), QT_RAHMENLOS);
  w._stile_nachziehen(w.welcome());  // not the main window
  EXPECT_EQ(desktop->chrome.style_of(hwnd(w.welcome())), QT_RAHMENLOS);
  QQuickWindow* haupt = w.win();  // built on the desktop: with its chrome
  ASSERT_TRUE(w.hat_win_chrome());
  nativ(haupt, false);
  w._stile_nachziehen(haupt);
  EXPECT_EQ(win_chrome::stile_fehlen(desktop->chrome.style_of(hwnd(haupt))), 0);
}

TEST_F(ZeigenTest, AHiddenMaximisedWindowIsShownWhereItIs) {
  QmlWindow& w = baue();
  QQuickWindow* haupt = w.win();
  haupt->setPosition(3, 4);
  nativ(haupt, true);
  EXPECT_FALSE(QmlWindow::_darf_zentrieren(haupt));
  w.show();
  EXPECT_EQ(haupt->position(), QPoint(3, 4));
}

TEST_F(ZeigenTest, CentringOnThePrimaryScreenTruncatesTheSum) {
  QmlWindow& w = baue();
  QQuickWindow* haupt = w.win();
  const QRect g = QGuiApplication::primaryScreen()->availableGeometry();
  haupt->resize(301, 201);
  w._center_on_active_screen(haupt);
  EXPECT_EQ(haupt->x(), static_cast<int>(g.x() + (g.width() - 301) / 2.0));
  EXPECT_EQ(haupt->y(), static_cast<int>(g.y() + (g.height() - 201) / 2.0));
}

TEST_F(ZeigenTest, TheWelcomeWindowShrinksIntoASmallScreen) {
  QQuickWindow gross;
  const QRect f = QGuiApplication::primaryScreen()->availableGeometry();
  gross.setMinimumSize(QSize(f.width() + 50, 10));
  gross.resize(f.width() + 100, 20);
  QmlWindow::_welcome_einpassen(&gross);
  EXPECT_EQ(gross.width(), f.width());
  EXPECT_EQ(gross.minimumWidth(), f.width());
  EXPECT_EQ(gross.height(), 20);
  QmlWindow::_welcome_einpassen(nullptr);
}

TEST_F(ZeigenTest, AskingHidingAndClosingNeverBuild) {
  QmlWindow& w = baue();
  EXPECT_FALSE(w.isVisible());
  w.hide();
  w.close();
  EXPECT_EQ(w.hauptfenster_wenn_geladen(), nullptr);
  EXPECT_EQ(w.engine()->rootObjects().size(), 0);
}

}  // namespace
}  // namespace quorvel::ui_qml::testfakes
