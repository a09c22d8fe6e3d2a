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

QQuickItem* element(QQuickWindow* fenster, const char* name) {
  return fenster ? fenster->contentItem()->findChild<QQuickItem*>(name) : nullptr;
}

void klicken(QQuickWindow* fenster, QQuickItem* item) {
  const QPointF mitte = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  QTest::mouseClick(fenster, Qt::LeftButton, Qt::NoModifier, mitte.toPoint());
}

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
                 {"zuKnopf", "<main.window.close>"}};
  for (const auto& k : knoepfe) {
    QQuickItem* item = element(haupt, k.name);
    ASSERT_NE(item, nullptr) << k.name;
    EXPECT_TRUE(item->isVisible()) << k.name;
    EXPECT_GT(item->width(), 0) << k.name;
    EXPECT_EQ(item->property("name").toString().toStdString(), k.beschriftung);
  }
  QSignalSpy beenden(backend, &FakeBackend::quitRequested);
  klicken(haupt, element(haupt, "zuKnopf"));
  EXPECT_EQ(beenden.count(), 1);
  klicken(haupt, element(haupt, "maxKnopf"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return haupt->visibility() == QWindow::Maximized; }));

  ASSERT_TRUE(w.show_welcome());
  QQuickWindow* welcome = w.welcome();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(welcome));
  QQuickItem* zu = element(welcome, "willkommenZu");
  ASSERT_NE(zu, nullptr);
  QSignalSpy schliessen(backend, &FakeBackend::welcomeCloseRequested);
  klicken(welcome, zu);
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
