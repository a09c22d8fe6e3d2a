#include "ui/shell/notiz_fenster.h"

#include <QAbstractNativeEventFilter>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QTest>

#include "window_fixture.h"

namespace quorvel::ui_qml::testfakes {
namespace {

struct LeererFilter : QAbstractNativeEventFilter {
  bool nativeEventFilter(const QByteArray&, void*, qintptr*) override { return false; }
};

class NotizFensterTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    win_chrome::binden({.ist_fenster = nullptr, .stile_pruefen = nullptr, .ist_maximiert = nullptr,
                        .ist_minimiert = nullptr, .ist_vollbild = nullptr, .maximieren = nullptr,
                        .minimieren = nullptr, .wiederherstellen = nullptr, .vollbild_umschalten = nullptr,
                        .vordergrund_erzwingen = nullptr,
                        .install = [this](QCoreApplication&, QWindow&, win_chrome::Ausnahmen a,
                                          const win_chrome::InstallOptionen& o) {
                          optionen = o;
                          ausnahmen = a();
                          ++installiert;
                          auto f = std::make_shared<LeererFilter>();
                          filter = f;
                          return f;
                        }});
    engine_ = std::make_unique<QQmlApplicationEngine>();
    _notiz_fenster_verdrahten(engine(), bruecke);
    halter = qobject_cast<NotizHalter*>(bruecke.property("_notiz_fenster").value<QObject*>());
  }
  void TearDown() override {
    engine_.reset();
    win_chrome::binden({});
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
  std::optional<win_chrome::InstallOptionen> optionen;
  std::vector<QRectF> ausnahmen;
  int installiert = 0;
  std::weak_ptr<QAbstractNativeEventFilter> filter;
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
  EXPECT_EQ(installiert, 1);
  ASSERT_TRUE(optionen.has_value());
  EXPECT_EQ(optionen->titlebar, 200);
  EXPECT_EQ(optionen->border, 6);
  EXPECT_EQ(optionen->on_state, nullptr);
  EXPECT_EQ(ausnahmen, (std::vector<QRectF>{QRectF(0, 0, 100000, 100000)}));
}

TEST_F(NotizFensterTest, ACloseWishRemovesTheChromeAndANewWishAttachesAFreshOne) {
  Q_EMIT bruecke.fensterWunsch(false);  // nothing open: nothing happens
  EXPECT_EQ(halter->fenster, nullptr);
  Q_EMIT bruecke.fensterWunsch(true);
  QPointer<QWindow> offen = halter->fenster;
  Q_EMIT bruecke.fensterWunsch(false);
  EXPECT_EQ(halter->fenster, nullptr);
  EXPECT_TRUE(filter.expired());
  ASSERT_TRUE(QTest::qWaitFor([&] { return offen.isNull(); }, 10000));
  Q_EMIT bruecke.fensterWunsch(true);
  EXPECT_EQ(installiert, 2);
  EXPECT_FALSE(filter.expired());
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
  ASSERT_TRUE(optionen && optionen->get_maxbutton);
  const auto rechteck = optionen->get_maxbutton();
  ASSERT_TRUE(rechteck.has_value());
  EXPECT_GT(rechteck->width(), 0);
  struct Fall {
    QVariant frei, knopf;
  };
  for (const Fall& f : {Fall{false, QVariantList{1, 2, 3, 4}}, Fall{true, QVariantList{1, 2, 3}},
                        Fall{true, QVariantList{1, 2, 0, 4}}}) {
    notiz->setProperty("maxFrei", f.frei);
    notiz->setProperty("maxKnopf", f.knopf);
    EXPECT_FALSE(optionen->get_maxbutton().has_value());
  }
  optionen->on_hover(true);
  EXPECT_TRUE(notiz->property("maxHover").toBool());
}

}  // namespace
}  // namespace quorvel::ui_qml::testfakes
