#include "ui/shell/fenster_zustand.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTimer>
#include <QWindow>

#include <map>
#include <memory>

#include "chrome_desktop.h"
#include "gui_app.h"

namespace quorvel::ui_qml {
namespace {

class FensterZustandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::gui_app();
    fenster = std::make_unique<QWindow>();
    h = desktop.adopt(*fenster, {100, 100, 1300, 1000}, testfakes::QT_RAHMENLOS | win_chrome::PFLICHT_STILE);
  }
  void binde(bool mit_verwaltung = true) {
    zustand.anbinden([this] { return fenster.get(); }, [mit_verwaltung] { return mit_verwaltung; });
  }
  testfakes::ChromeDesktop desktop;
  std::unique_ptr<QWindow> fenster;
  win_chrome::Hwnd h = 0;
  FensterZustand zustand;
};

TEST_F(FensterZustandTest, UnboundReadsNoWindowAndActionsDoNothing) {
  FensterZustand frei;
  EXPECT_FALSE(frei.aktiv());
  EXPECT_TRUE(frei.imBild());
  EXPECT_FALSE(frei.maximiert() || frei.vollbild() || frei.minimiert());
  EXPECT_FALSE(frei.maxknopf().has_value());
  EXPECT_FALSE(frei.umschalten());
  EXPECT_EQ(frei._hwnd(), 0u);
}

TEST_F(FensterZustandTest, ReadsWindowsStateAndEmitsOncePerChange) {
  desktop.chrome.adopt_window(h, {100, 100, 1300, 1000}, testfakes::QT_RAHMENLOS);
  ASSERT_TRUE(win_chrome::vollbild_ein(h));
  ASSERT_TRUE(win_chrome::minimieren(h));
  QSignalSpy zustand_spy(&zustand, &FensterZustand::zustandChanged);
  QSignalSpy aktiv_spy(&zustand, &FensterZustand::aktivChanged);
  binde();
  EXPECT_TRUE(zustand.aktiv());
  EXPECT_TRUE(zustand.vollbild());  // a minimised fullscreen window keeps it
  EXPECT_TRUE(zustand.minimiert());
  EXPECT_FALSE(zustand.maximiert());
  EXPECT_EQ(zustand_spy.count(), 1);  // two values changed, one signal
  EXPECT_EQ(aktiv_spy.count(), 1);
  zustand.pruefen();
  EXPECT_EQ(zustand_spy.count(), 1);
  // The window has its native management: the lost styles are back.
  EXPECT_EQ(win_chrome::stile_fehlen(desktop.chrome.style_of(h)), 0);
}

TEST_F(FensterZustandTest, StylesAreNeverRepairedWithoutTheChrome) {
  desktop.chrome.adopt_window(h, {100, 100, 1300, 1000}, testfakes::QT_RAHMENLOS);
  binde(false);
  EXPECT_TRUE(zustand.aktiv());
  EXPECT_EQ(desktop.chrome.style_of(h), testfakes::QT_RAHMENLOS);
}

TEST_F(FensterZustandTest, AGoneWindowOrAFailingReadGivesTheSafeValues) {
  ASSERT_TRUE(win_chrome::maximieren(h));
  binde();
  ASSERT_TRUE(zustand.maximiert());
  QSignalSpy aktiv_spy(&zustand, &FensterZustand::aktivChanged);
  {
    platform::SimulatedDesktopScope ohne(nullptr);  // every query fails
    zustand.pruefen();
    EXPECT_FALSE(zustand.maximiert());
    EXPECT_FALSE(zustand.aktiv());
  }
  fenster.reset();
  zustand.pruefen();
  EXPECT_FALSE(zustand.aktiv());
  EXPECT_EQ(aktiv_spy.count(), 1);
  EXPECT_TRUE(zustand.imBild());
}

TEST_F(FensterZustandTest, ToggleDecidesOnTheLastReading) {
  binde();
  EXPECT_TRUE(zustand.umschalten());  // normal: maximise
  EXPECT_TRUE(zustand.maximiert());
  EXPECT_TRUE(zustand.umschalten());  // maximised: restore
  EXPECT_FALSE(zustand.maximiert());
  EXPECT_TRUE(zustand.vollbildUmschalten());
  EXPECT_TRUE(zustand.vollbild());
  EXPECT_TRUE(zustand.umschalten());  // fullscreen: leave it
  EXPECT_FALSE(zustand.vollbild());
  EXPECT_FALSE(zustand.maximiert());
  EXPECT_EQ(desktop.rect(h).left, 100);
}

TEST_F(FensterZustandTest, HoverAndButtonRectangle) {
  QSignalSpy spy(&zustand, &FensterZustand::maxKnopfHoverChanged);
  zustand.setze_hover(true);
  zustand.setze_hover(true);
  zustand.setze_hover(false);
  EXPECT_EQ(spy.count(), 2);
  zustand.setMaxKnopf(10, 0, 46, 44);
  EXPECT_EQ(*zustand.maxknopf(), QRectF(10, 0, 46, 44));
}

TEST_F(FensterZustandTest, RebindingKeepsOneWatch) {
  binde();
  ASSERT_TRUE(zustand.wache_laeuft());
  const auto timer = zustand.findChildren<QTimer*>();
  binde();
  EXPECT_EQ(zustand.findChildren<QTimer*>().size(), timer.size());
  EXPECT_EQ(timer.size(), 1);
  EXPECT_EQ(timer.front()->interval(), FensterZustand::WACHE_MS);
}

}  // namespace
}  // namespace quorvel::ui_qml
