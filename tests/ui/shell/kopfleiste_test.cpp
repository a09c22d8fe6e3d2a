// The caption controls of the main window and the welcome window's quit
// button, clicked where they are drawn; and the page the main window shows
// until it has pages of its own.
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include "window_fixture.h"

namespace quorvel::ui_qml::testfakes {
namespace {

using KopfleisteTest = WindowTest;

// Through the visual tree, which also holds the items a Repeater made.
QQuickItem* suchen(QQuickItem* wurzel, const QString& name) {
  if (!wurzel) return nullptr;
  if (wurzel->objectName() == name) return wurzel;
  for (QQuickItem* kind : wurzel->childItems()) {
    if (QQuickItem* treffer = suchen(kind, name)) return treffer;
  }
  return nullptr;
}

QQuickItem* element(QQuickWindow* fenster, const char* name) {
  return fenster ? suchen(fenster->contentItem(), QString::fromLatin1(name)) : nullptr;
}

// The button's own click: what its mouse area and its accessible press
// action both send (the real program's test clicks on the desktop).
void klicken(QQuickItem* item) { ASSERT_TRUE(QMetaObject::invokeMethod(item, "geklickt")); }

TEST_F(KopfleisteTest, TheCaptionControlsMinimiseMaximiseAndQuitAndTheWelcomeWindowCanQuit) {
  QmlWindow& w = baue();
  QQuickWindow* haupt = w.win();
  ASSERT_NE(haupt, nullptr);
  haupt->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(haupt));
  const struct {
    const char* name;
    const char* beschriftung;
  } knoepfe[] = {{"minKnopf", "<main.window.minimise>"}, {"maxKnopf", "<main.window.maximise>"},
                 {"windowControl_close", "<main.window.close>"}};
  for (const auto& k : knoepfe) {
    QQuickItem* item = element(haupt, k.name);
    ASSERT_NE(item, nullptr) << k.name;
    EXPECT_TRUE(item->isVisible()) << k.name;
    EXPECT_GT(item->width(), 0) << k.name;
    EXPECT_EQ(item->property("name").toString().toStdString(), k.beschriftung);
  }
  QSignalSpy beenden(backend, &FakeBackend::quitRequested);
  klicken(element(haupt, "windowControl_close"));
  EXPECT_EQ(beenden.count(), 1);
  klicken(element(haupt, "maxKnopf"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return haupt->visibility() == QWindow::Maximized; }));

  ASSERT_TRUE(w.show_welcome());
  QQuickWindow* welcome = w.welcome();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(welcome));
  QQuickItem* zu = element(welcome, "willkommenZu");
  ASSERT_NE(zu, nullptr);
  QSignalSpy schliessen(backend, &FakeBackend::welcomeCloseRequested);
  klicken(zu);
  EXPECT_EQ(schliessen.count(), 1);
}

TEST_F(KopfleisteTest, ThePageShowsWhatTheBridgeSaysAndFollowsItsChanges) {
  QmlWindow& w = baue();
  QQuickWindow* haupt = w.win();
  ASSERT_NE(haupt, nullptr);
  const auto zeile = [&](const char* name) {
    QQuickItem* item = element(haupt, name);
    return item ? item->property("text").toString().toStdString() : std::string("<fehlt>");
  };
  EXPECT_TRUE(element(haupt, "diktierSeite")->isVisible());
  EXPECT_EQ(zeile("hinweis_kuerzel"), "");
  backend->hinweis = {{"titel", "T"}, {"kuerzel", "Halten"}, {"modell", "lädt"}, {"konto", "abgemeldet"}};
  Q_EMIT backend->diktierHinweisChanged();
  EXPECT_EQ(zeile("hinweis_kuerzel"), "Halten");
  EXPECT_EQ(zeile("hinweis_modell"), "lädt");
  EXPECT_EQ(zeile("hinweis_konto"), "abgemeldet");
  backend->hinweis["konto"] = "angemeldet";
  Q_EMIT backend->accountChanged();
  EXPECT_EQ(zeile("hinweis_konto"), "angemeldet");
}

}  // namespace
}  // namespace quorvel::ui_qml::testfakes
