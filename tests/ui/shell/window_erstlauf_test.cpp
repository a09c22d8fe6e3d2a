#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QTimer>
#include <QWidget>
#include <QTest>

#include <thread>

#include "faden_nachsicht.h"
#include "platform/shell_open.h"
#include "window_fixture.h"

namespace quorvel::ui_qml::testfakes {
namespace {

using ErstlaufTest = WindowTest;

TEST_F(ErstlaufTest, TheWelcomeWindowLoadsOnceAndPreparesTheMainWindow) {
  QmlWindow& w = baue();
  ASSERT_TRUE(w.show_welcome());
  QQuickWindow* welcome = w.welcome();
  ASSERT_NE(welcome, nullptr);
  EXPECT_TRUE(welcome->isVisible());
  ASSERT_TRUE(w.show_welcome());
  EXPECT_EQ(w.welcome(), welcome);
  EXPECT_EQ(w.engine()->rootObjects().size(), 1);
  EXPECT_TRUE(hat("welcome_offen true"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.main_vorab() != nullptr; }, 10000));
  EXPECT_EQ(w.hauptfenster_wenn_geladen(), nullptr);
}

TEST_F(ErstlaufTest, SetupHintAndLegalMaskGoThroughTheWelcomeWindow) {
  QmlWindow& w = baue();
  w.clear_setup_hint();  // nothing loaded yet: nothing happens
  EXPECT_FALSE(w.show_legal_gate());
  ASSERT_TRUE(w.show_setup_hint("Erst einrichten"));
  EXPECT_EQ(w.welcome()->property("setupHint").toString(), "Erst einrichten");
  EXPECT_TRUE(w.show_legal_gate());
  w.clear_setup_hint();
  EXPECT_EQ(w.welcome()->property("setupHint").toString(), "");
  Q_EMIT backend->welcomeFinished();
  EXPECT_FALSE(w.welcome()->isVisible());
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(hat("welcome_offen false"));
  EXPECT_FALSE(w.show_legal_gate());
  // Signed out: back to the welcome window, the main window hidden.
  Q_EMIT backend->logoutFinished();
  EXPECT_TRUE(w.welcome()->isVisible());
  EXPECT_FALSE(w.isVisible());
}

TEST_F(ErstlaufTest, WithoutAWelcomeWindowTheMainWindowStandsIn) {
  eigene_qml({{"Main.qml", "import QtQuick\nimport QtQuick.Window\nWindow { width: 300; height: 200 }\n"}});
  QmlWindow& w = baue();
  EXPECT_FALSE(w.show_welcome());
  EXPECT_FALSE(w.show_setup_hint("x"));
  w.show_onboarding();
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(hat("show_onboarding"));
  Q_EMIT backend->logoutFinished();
  EXPECT_TRUE(w.isVisible());
}

TEST_F(ErstlaufTest, OnlyTrimmedWebAddressesAreOpened) {
  baue();
  platform::sim_shell_leeren();
  for (const char* url : {"  https://beispiel.de/a  ", "http://x.de", "HTTPS://gross.de", "mailto:a@b.de",
                          "file:///etc/passwd", "", "   ", "javascript:alert(1)"}) {
    Q_EMIT backend->openUrlRequested(QString::fromUtf8(url));
  }
  EXPECT_EQ(platform::sim_shell_geoeffnet(), (std::vector<std::string>{"https://beispiel.de/a", "http://x.de"}));
}

TEST_F(ErstlaufTest, PassThroughsReachTheBridgeWithEmptyTextsForNone) {
  QmlWindow& w = baue();
  protokoll.eintraege.clear();
  w.set_error_banner("Fehler");
  w.set_perf_hint("");
  w.notify_update("1.2.3");
  w.notify_update_lage("aktuell");
  w.refresh_history();
  w.set_status("recording");
  const std::vector<std::string> erwartet = {"set_error_banner Fehler||", "set_perf_hint |none",
                                             "notify_update 1.2.3",      "notify_update_lage aktuell|",
                                             "refresh",                  "battleNachDiktat",
                                             "set_state recording"};
  EXPECT_EQ(protokoll.eintraege, erwartet);
}

TEST_F(ErstlaufTest, AStatusFromAWorkerIsAppliedOnTheInterfaceThread) {
  ::quorvel::testing::FadenNachsicht nachsicht;  // the carrying itself is under test
  QmlWindow& w = baue();
  std::thread([&] { w.set_status("idle"); }).join();
  EXPECT_FALSE(hat("set_state idle"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return hat("set_state idle"); }, 10000));
}

TEST_F(ErstlaufTest, AtMostTheFirstTwoHundredWarningsAreKept) {
  QmlWindow& w = baue();
  QList<QQmlError> viele;
  for (int i = 0; i < 250; ++i) {
    QQmlError e;
    e.setDescription(QString::number(i));
    viele.push_back(e);
  }
  w._on_warnings(viele);
  ASSERT_EQ(w.warnings().size(), 200);
  EXPECT_EQ(w.warnings().back().description(), "199");
  w._on_warnings(viele);
  EXPECT_EQ(w.warnings().size(), 200);
}

// The welcome window's sign-in button opens the sign-in view it holds
// itself: the main window does not exist yet, and no dialog opens.
TEST_F(ErstlaufTest, SigningInFromTheWelcomeWindowOpensItsOwnSignInView) {
  QmlWindow& w = baue();
  ASSERT_TRUE(w.show_welcome());
  QQuickWindow* welcome = w.welcome();
  ASSERT_NE(welcome, nullptr);
  EXPECT_NE(welcome->findChild<QQuickItem*>("loginView"), nullptr);
  QQuickItem* knopf = welcome->findChild<QQuickItem*>("willkommenAnmelden");
  ASSERT_NE(knopf, nullptr);
  // Should the dialog open after all, the test ends instead of waiting on it;
  // the guard goes with the test.
  QTimer wache;
  wache.setSingleShot(true);
  QObject::connect(&wache, &QTimer::timeout, [] {
    if (QWidget* dialog = QApplication::activeModalWidget()) dialog->close();
  });
  wache.start(5000);
  protokoll.eintraege.clear();
  ASSERT_TRUE(QMetaObject::invokeMethod(knopf, "geklickt"));
  EXPECT_EQ(protokoll.eintraege, (std::vector<std::string>{"setLoginVisible true"}));
  EXPECT_EQ(w.hauptfenster_wenn_geladen(), nullptr);
  // The fakes give the legal mask no state; the sign-in view warns of nothing.
  for (const QQmlError& warnung : w.warnings()) {
    if (!warnung.url().fileName().startsWith("Rechtsmaske")) ADD_FAILURE() << warnung.toString().toStdString();
  }
}

}  // namespace
}  // namespace quorvel::ui_qml::testfakes
