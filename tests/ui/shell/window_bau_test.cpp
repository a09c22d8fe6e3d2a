#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QTest>

#include <cstdlib>
#include <string>

#include "core/logging.h"
#include "core/paths.h"
#include "chrome_desktop.h"
#include "log_fang.h"
#include "window_fixture.h"

namespace quorvel::ui_qml::testfakes {
namespace {

class BauTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    logging::get("quorvel.fenster").add_handler(log);
  }
  void TearDown() override {
    logging::get("quorvel.fenster").remove_handler(log);
    ::unsetenv("QUORVEL_QML_VORWAERMEN");
    ::unsetenv("QML_DISABLE_DISK_CACHE");
    WindowTest::TearDown();
  }
  std::shared_ptr<testing::LogFang> log = std::make_shared<testing::LogFang>();
};

TEST_F(BauTest, TheFirstReadBuildsOnceAndAttachesTheChrome) {
  ChromeDesktop desktop;
  QmlWindow& w = baue();
  EXPECT_EQ(w.hauptfenster_wenn_geladen(), nullptr);
  QQuickWindow* erstes = w.win();
  ASSERT_NE(erstes, nullptr) << (w.warnings().isEmpty() ? "" : w.warnings().front().toString().toStdString());
  EXPECT_EQ(w.win(), erstes);
  EXPECT_EQ(w.engine()->rootObjects().size(), 1);
  EXPECT_TRUE(w.hauptfenster_ms().has_value());
  ASSERT_TRUE(w.hat_win_chrome());
  // The chrome answers for this window with the main window's measures
  // (title bar 44, edges 6, corners 10) and the bridge's exclusions.
  const auto h = desktop.adopt(*erstes, {0, 0, 1200, 900}, QT_RAHMENLOS | win_chrome::PFLICHT_STILE);
  backend->ausnahmen = QVariantList{QRectF(500, 0, 100, 44)};
  const auto zone = [&](int x, int y) {
    return desktop.chrome.send_message(h, platform::WM_NCHITTEST, 0, (y << 16) | x).result;
  };
  EXPECT_EQ(zone(9, 9), platform::HTTOPLEFT);
  EXPECT_EQ(zone(100, 5), platform::HTTOP);
  EXPECT_EQ(zone(100, 43), platform::HTCAPTION);
  EXPECT_EQ(zone(550, 20), platform::HTCLIENT);
  EXPECT_EQ(zone(100, 44), platform::HTCLIENT);
  // A maximise done by Windows reaches the window state through the filter.
  ASSERT_TRUE(win_chrome::maximieren(h));
  EXPECT_TRUE(fenster_zustand().maximiert());
  win_chrome::wiederherstellen(h);
  EXPECT_FALSE(fenster_zustand().maximiert());
}

TEST_F(BauTest, AFailedLoadTellsTheCallbackThenRaisesAndTheNextReadRetries) {
  eigene_qml({{"Leer.qml", "import QtQuick\nItem {}\n"}});
  std::vector<std::string> gemeldet;
  QmlWindow& w = baue({.hauptfenster_spaeter = true,
                       .bei_ladefehler = [&](const std::exception& e) { gemeldet.push_back(e.what()); }});
  for (int versuch = 1; versuch <= 2; ++versuch) {
    try {
      w.win();
      ADD_FAILURE() << "kein Fehler";
    } catch (const LadeFehler& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Main.qml konnte nicht geladen werden: ", 0), 0u) << e.what();
      ASSERT_EQ(gemeldet.size(), static_cast<std::size_t>(versuch));
      EXPECT_EQ(gemeldet.back(), e.what());
    }
  }
  EXPECT_EQ(w.hauptfenster_wenn_geladen(), nullptr);
}

TEST_F(BauTest, TheMessageNamesThisLoadsWarningsNotTheOldestKept) {
  eigene_qml({{"Main.qml", "import QtQuick\nItem { gibtEsNicht: 3 }\n"}});
  QmlWindow& w = baue();
  QList<QQmlError> alt;
  for (int i = 0; i < QmlWindow::WARNUNGEN_DECKEL; ++i) {
    QQmlError e;
    e.setDescription(QStringLiteral("alt"));
    alt.push_back(e);
  }
  w._on_warnings(alt);
  try {
    w.win();
    FAIL();
  } catch (const LadeFehler& e) {
    const std::string text = e.what();
    EXPECT_NE(text.find("gibtEsNicht"), std::string::npos) << text;
    EXPECT_EQ(text.find("alt"), std::string::npos) << text;
  }
  EXPECT_EQ(w.warnings().size(), QmlWindow::WARNUNGEN_DECKEL);
}

TEST_F(BauTest, PreparingCompilesOnceAndNeverAfterTheBuildOrTheTeardown) {
  QmlWindow& w = baue();
  w.hauptfenster_vorbereiten();
  const QQmlComponent* vorab = w.main_vorab();
  ASSERT_NE(vorab, nullptr);
  w.hauptfenster_vorbereiten();
  EXPECT_EQ(w.main_vorab(), vorab);
  ASSERT_NE(w.win(), nullptr);
  EXPECT_EQ(w.main_vorab(), nullptr);
  w.hauptfenster_vorbereiten();
  EXPECT_EQ(w.main_vorab(), nullptr);
  w._teardown();
  w.hauptfenster_vorbereiten();
  EXPECT_EQ(w.main_vorab(), nullptr);
  EXPECT_EQ(w.win(), nullptr);
  EXPECT_EQ(w.engine(), nullptr);
}

TEST_F(BauTest, TheBackgroundCompilationHandsItsMemoryBackOnceWhenItEnds) {
  int zurueck = 0;
  QmlWindow::speicher_rueckgabe_setzen([&zurueck] { ++zurueck; });
  QmlWindow& w = baue();
  w.hauptfenster_vorbereiten();
  const QQmlComponent* vorab = w.main_vorab();
  ASSERT_NE(vorab, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !vorab->isLoading(); }, 30000));
  EXPECT_TRUE(vorab->isReady()) << vorab->errorString().toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return zurueck > 0; }, 30000));
  // A second preparation, the build that takes the component over and the
  // events after it hand nothing back again.
  w.hauptfenster_vorbereiten();
  ASSERT_NE(w.win(), nullptr);
  QTest::qWait(50);
  EXPECT_EQ(zurueck, 1);
  QmlWindow::speicher_rueckgabe_setzen({});
}

TEST_F(BauTest, TheWarmUpStartsOnlyWhereItMayRun) {
  struct Fall {
    const char* schalter;
    const char* ohne_cache;
    const char* testlauf;
    bool laeuft;
  };
  const std::string laufender(std::getenv(std::string(paths::TESTLAUF_MARKE).c_str()));
  // Between tests the runner leaves the mark empty: no test run then.
  for (const Fall& f : {Fall{nullptr, nullptr, laufender.c_str(), false}, Fall{"0", nullptr, "", false},
                        Fall{"1", "1", "", false}, Fall{"1", nullptr, laufender.c_str(), true},
                        Fall{nullptr, nullptr, "", true}}) {
    ::setenv(std::string(paths::TESTLAUF_MARKE).c_str(), f.testlauf, 1);
    f.schalter ? ::setenv("QUORVEL_QML_VORWAERMEN", f.schalter, 1) : ::unsetenv("QUORVEL_QML_VORWAERMEN");
    f.ohne_cache ? ::setenv("QML_DISABLE_DISK_CACHE", f.ohne_cache, 1) : ::unsetenv("QML_DISABLE_DISK_CACHE");
    QmlWindow& w = baue();
    EXPECT_EQ(w.qml_warm() != nullptr, f.laeuft) << (f.schalter ? f.schalter : "-");
    w.vorwaermer_abbrechen();
    w._teardown();
    if (w.qml_warm()) {
      EXPECT_FALSE(w.qml_warm()->laeuft());
    }
  }
  ::setenv(std::string(paths::TESTLAUF_MARKE).c_str(), laufender.c_str(), 1);
}

TEST_F(BauTest, TeardownEndsEveryToolInOrderAlsoPastAFailure) {
  QmlWindow& w = baue();
  ASSERT_NE(w.win(), nullptr);
  werkzeuge_["legal_gate"]->wirft = "shutdown";
  protokoll.eintraege.clear();
  w._teardown();
  const std::vector<std::string> erwartet = {"legal_gate.shutdown",    "ziziru_app.close",   "dolmetscher_app.close",
                                             "discord_bot_app.schliessen", "vorlagen_welt.close", "vorlagen_app.close",
                                             "ki_app.close"};
  EXPECT_EQ(protokoll.eintraege, erwartet);
  EXPECT_EQ(log->zeilen(), std::vector<std::string>{"Abbau legal_gate.shutdown fehlgeschlagen"});
  EXPECT_TRUE(w.abgebaut());
  EXPECT_EQ(w.hauptfenster_wenn_geladen(), nullptr);
}

TEST_F(BauTest, ATeardownStepWithoutPartOrMethod) {
  EXPECT_TRUE(abbau_schritt(nullptr, "close"));
  QObject ohne;
  EXPECT_FALSE(abbau_schritt(&ohne, "close"));
  EXPECT_EQ(log->zeilen(), std::vector<std::string>{"Abbau QObject.close fehlgeschlagen"});
}

}  // namespace
}  // namespace quorvel::ui_qml::testfakes
