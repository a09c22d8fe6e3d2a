#include "ui/shell/notiz_fenster.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QTest>

#include "chrome_desktop.h"
#include "window_fixture.h"

namespace quorvel::ui_qml::testfakes {
namespace {

class NotizFensterTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    engine_ = std::make_unique<QQmlApplicationEngine>();
    _notiz_fenster_verdrahten(engine(), bruecke);
    halter = qobject_cast<NotizHalter*>(bruecke.property("_notiz_fenster").value<QObject*>());
  }
  void TearDown() override {
    engine_.reset();
    WindowTest::TearDown();
  }
  // A visible main window of the same engine.
  QWindow* haupt(QRect lage, bool maximiert, bool sichtbar = true) {
    engine().loadData("import QtQuick.Window\nWindow {}\n");
    auto* w = qobject_cast<QWindow*>(engine().rootObjects().last());
    w->setGeometry(lage);
    if (sichtbar) maximiert ? w->showMaximized() : w->show();
    return w;
  }
  QQmlApplicationEngine& engine() { return *engine_; }
  std::unique_ptr<QQmlApplicationEngine> engine_;
  FakeNotizen bruecke;
  NotizHalter* halter = nullptr;
  // The open notes window's chrome, and the zone it answers at a point of
  // the window laid at (0, 0, 800, 600).
  win_chrome::Filter chrome() const { return halter->chrome ? *halter->chrome : nullptr; }
  std::intptr_t zone(int x, int y) {
    const auto h = desktop.adopt(*halter->fenster, {0, 0, 800, 600});
    return desktop.chrome.send_message(h, platform::WM_NCHITTEST, 0, (y << 16) | x).result;
  }
  ChromeDesktop desktop;
};

TEST_F(NotizFensterTest, TwoOpenWishesMakeOneWindowAndTheSecondOnlyRaisesIt) {
  ASSERT_NE(halter, nullptr);
  Q_EMIT bruecke.fensterWunsch(true);
  QPointer<QWindow> erstes = halter->fenster;
  ASSERT_NE(erstes, nullptr);
  EXPECT_TRUE(erstes->isVisible());
  erstes->setGeometry(10, 10, 400, 300);
  Q_EMIT bruecke.fensterWunsch(true);
  EXPECT_EQ(halter->fenster, erstes);
  EXPECT_EQ(erstes->geometry(), QRect(10, 10, 400, 300));
  const win_chrome::Filter erste = chrome();
  ASSERT_NE(erste, nullptr);
  Q_EMIT bruecke.fensterWunsch(true);
  EXPECT_EQ(chrome(), erste);
  // A 200-pixel title band that is all content, 6-pixel edges; a size
  // change is passed on with nobody to tell.
  EXPECT_EQ(zone(400, 150), platform::HTCLIENT);
  EXPECT_EQ(zone(3, 300), platform::HTLEFT);
  EXPECT_EQ(zone(400, 597), platform::HTBOTTOM);
  EXPECT_FALSE(desktop.chrome.send_message(win_chrome::Hwnd(halter->fenster->winId()), platform::WM_SIZE, 0, 0).handled);
}

TEST_F(NotizFensterTest, ACloseWishRemovesTheChromeAndANewWishAttachesAFreshOne) {
  Q_EMIT bruecke.fensterWunsch(false);  // nothing open: nothing happens
  EXPECT_EQ(halter->fenster, nullptr);
  Q_EMIT bruecke.fensterWunsch(true);
  QPointer<QWindow> offen = halter->fenster;
  Q_EMIT bruecke.fensterWunsch(false);
  EXPECT_EQ(halter->fenster, nullptr);
  EXPECT_EQ(chrome(), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return offen.isNull(); }, 10000));
  Q_EMIT bruecke.fensterWunsch(true);
  EXPECT_NE(chrome(), nullptr);
}

TEST_F(NotizFensterTest, TheMainWindowsPlaceIsTakenWhenItIsSeen) {
  struct Fall {
    QRect lage;
    bool maximiert, sichtbar, uebernommen;
  };
  for (const Fall& f : {Fall{QRect(20, 30, 500, 400), false, true, true}, Fall{QRect(0, 0, 199, 400), false, true, false},
                        Fall{QRect(20, 30, 500, 400), false, false, false}}) {
    std::unique_ptr<QWindow> w(haupt(f.lage, f.maximiert, f.sichtbar));
    Q_EMIT bruecke.fensterWunsch(true);
    QWindow* notiz = halter->fenster;
    ASSERT_NE(notiz, nullptr);
    EXPECT_EQ(notiz->property("lageAngewandt").toBool(), f.uebernommen) << f.lage.width();
    if (f.uebernommen) {
      EXPECT_EQ(notiz->geometry(), f.lage);
    }
    Q_EMIT bruecke.fensterWunsch(false);
  }
}

TEST_F(NotizFensterTest, AMaximisedMainWindowMaximisesTheNotesWindow) {
  std::unique_ptr<QWindow> w(haupt(QRect(0, 0, 600, 400), true));
  ASSERT_EQ(w->visibility(), QWindow::Maximized);
  Q_EMIT bruecke.fensterWunsch(true);
  EXPECT_EQ(halter->fenster->visibility(), QWindow::Maximized);
  // Its own button (no native window here) switches Qt's state back.
  QMetaObject::invokeMethod(halter->fenster, "maxUmschalten");
  EXPECT_NE(halter->fenster->visibility(), QWindow::Maximized);
}

TEST_F(NotizFensterTest, TheButtonRectangleOnlyWhenItIsUsable) {
  Q_EMIT bruecke.fensterWunsch(true);
  QWindow* notiz = halter->fenster;
  ASSERT_NE(chrome(), nullptr);
  struct Fall {
    QVariant frei, knopf;
    std::intptr_t zone;
  };
  for (const Fall& f : {Fall{true, QVariantList{300, 20, 40, 30}, platform::HTMAXBUTTON},
                        Fall{false, QVariantList{300, 20, 40, 30}, platform::HTCLIENT},
                        Fall{true, QVariantList{300, 20, 40}, platform::HTCLIENT},
                        Fall{true, QVariantList{300, 20, 0, 30}, platform::HTCLIENT}}) {
    notiz->setProperty("maxFrei", f.frei);
    notiz->setProperty("maxKnopf", f.knopf);
    EXPECT_EQ(zone(320, 35), f.zone) << f.knopf.toList().size();
    // The button's hover goes to the window's own property.
    EXPECT_EQ(notiz->property("maxHover").toBool(), f.zone == platform::HTMAXBUTTON);
  }
}

}  // namespace
}  // namespace quorvel::ui_qml::testfakes
