#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "ui/shell/brut.h"
#include "window_fixture.h"

namespace quorvel::ui_qml::testfakes {
namespace {

using Uhr = std::chrono::steady_clock;

// Runs the loop until `bis` holds (or a generous limit: a hung build must
// fail the test, not the run).
bool warte(const std::function<bool()>& bis) {
  const auto ende = Uhr::now() + std::chrono::seconds(60);
  while (!bis()) {
    if (Uhr::now() > ende) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

class NebenherTest : public WindowTest {
 protected:
  void fenster_weg() { fenster.reset(); }
};

TEST_F(NebenherTest, TheBuildReturnsAtOnceAndWhatWaitsRunsOnceFromTheLoopWithTheWindowStanding) {
  QmlWindow& w = baue();
  std::vector<QObject*> gemeldet;
  QObject::connect(w.engine(), &QQmlApplicationEngine::objectCreated, w.engine(),
                   [&](QObject* o, const QUrl&) { gemeldet.push_back(o); });
  std::vector<QQuickWindow*> gesehen;
  w.hauptfenster_nebenher([&] { gesehen.push_back(w.hauptfenster_wenn_geladen()); });
  EXPECT_EQ(w.hauptfenster_wenn_geladen(), nullptr) << "the call only starts the build";
  EXPECT_TRUE(w.hauptfenster_entsteht());
  EXPECT_TRUE(gesehen.empty());
  ASSERT_TRUE(warte([&] { return !gesehen.empty(); }));
  QQuickWindow* fenster = gesehen.front();
  ASSERT_NE(fenster, nullptr) << (w.warnings().isEmpty() ? "" : w.warnings().front().toString().toStdString());
  EXPECT_FALSE(w.hauptfenster_entsteht());
  EXPECT_EQ(w.win(), fenster);
  EXPECT_EQ(qmlEngine(fenster), w.engine());
  EXPECT_TRUE(fenster->property(HAUPTFENSTER_NEBENHER).toBool());
  EXPECT_TRUE(w.hauptfenster_ms().has_value());
  EXPECT_EQ(w.main_vorab(), nullptr);
  ASSERT_EQ(gemeldet.size(), 1u) << "the engine's watchers hear of the window as of a loaded one";
  EXPECT_EQ(gemeldet.front(), fenster);
  QTest::qWait(50);
  EXPECT_EQ(gesehen.size(), 1u);
  // Asked again with the window standing: at once, the same window.
  int danach = 0;
  w.hauptfenster_nebenher([&] { ++danach; });
  EXPECT_EQ(danach, 1);
  EXPECT_EQ(w.win(), fenster);
}

TEST_F(NebenherTest, ReadingTheWindowMidBuildFinishesItAtOnceAndTheWaitingPartyStillHearsOnce) {
  // At once (the file still compiling: the direct load overtakes) and once
  // the file is compiled (the creation under way is completed).
  for (const bool erst_kompiliert : {false, true}) {
    SCOPED_TRACE(erst_kompiliert ? "once compiled" : "at once");
    QmlWindow& w = baue();
    int gehoert = 0;
    w.hauptfenster_nebenher([&] { ++gehoert; });
    if (erst_kompiliert) {
      ASSERT_TRUE(warte([&] { return !w.main_vorab() || !w.main_vorab()->isLoading(); }));
    }
    const int vorher = gehoert;
    QQuickWindow* fenster = w.win();
    ASSERT_NE(fenster, nullptr);
    EXPECT_EQ(w.hauptfenster_wenn_geladen(), fenster);
    EXPECT_EQ(gehoert, vorher) << "the waiting party hears from the loop, never inside the read";
    if (!erst_kompiliert) {
      EXPECT_EQ(gehoert, 0);
    }
    ASSERT_TRUE(warte([&] { return gehoert > 0; }));
    QTest::qWait(50);
    EXPECT_EQ(gehoert, 1);
    EXPECT_EQ(w.win(), fenster);
    EXPECT_FALSE(w.hauptfenster_entsteht());
    fenster_weg();
  }
}

TEST_F(NebenherTest, ATeardownOrTheEndMidBuildRunsNothingAndLeavesNoWindow) {
  for (const bool abbauen : {true, false}) {
    SCOPED_TRACE(abbauen ? "teardown" : "object ends");
    QmlWindow& w = baue();
    int gehoert = 0;
    w.hauptfenster_nebenher([&] { ++gehoert; });
    ASSERT_TRUE(w.hauptfenster_entsteht());
    ASSERT_NE(w.main_vorab(), nullptr);
    // Once the file is compiled the creation has begun: the end comes
    // queued behind that, ahead of any word of the build's end.
    QObject kontext;
    bool zu_ende = false;
    QObject::connect(
        w.main_vorab(), &QQmlComponent::statusChanged, &kontext,
        [&](QQmlComponent::Status stand) {
          if (stand == QQmlComponent::Loading || zu_ende) return;
          zu_ende = true;
          if (abbauen) {
            w._teardown();
            EXPECT_EQ(w.win(), nullptr);
            EXPECT_EQ(w.engine(), nullptr);
          } else {
            fenster_weg();
          }
        },
        Qt::QueuedConnection);
    ASSERT_TRUE(warte([&] { return zu_ende; }));
    QTest::qWait(100);
    EXPECT_EQ(gehoert, 0);
    for (QWindow* offen : QGuiApplication::topLevelWindows()) {
      EXPECT_FALSE(offen->property(HAUPTFENSTER_NEBENHER).toBool()) << "no main window outlives its owner";
    }
    fenster_weg();
  }
}

TEST_F(NebenherTest, AFailedBuildLetsTheWaitingPartyHearAndItsReadRaisesAsADirectBuildDoes) {
  struct Fall {
    const char* name;
    const char* main_qml;
    const char* im_text;
  };
  const Fall faelle[] = {
      {"a broken file", "import QtQuick\nWindow { gibtEsNicht: 3 }\n", "gibtEsNicht"},
      {"a root that is no window", "import QtQuick\nItem {}\n", ""},
  };
  for (const Fall& fall : faelle) {
    SCOPED_TRACE(fall.name);
    eigene_qml({{"Main.qml", fall.main_qml}});
    std::vector<std::string> gemeldet;
    QmlWindow& w = baue({.hauptfenster_spaeter = true,
                         .bei_ladefehler = [&](const std::exception& e) { gemeldet.push_back(e.what()); }});
    std::vector<std::string> gehoert;
    w.hauptfenster_nebenher([&] {
      try {
        w.win();
        gehoert.push_back("kein Fehler");
      } catch (const LadeFehler& e) {
        gehoert.push_back(e.what());
      }
    });
    ASSERT_TRUE(warte([&] { return !gehoert.empty(); }));
    QTest::qWait(50);
    ASSERT_EQ(gehoert.size(), 1u);
    EXPECT_EQ(gehoert[0].rfind("Main.qml konnte nicht geladen werden: ", 0), 0u) << gehoert[0];
    EXPECT_NE(gehoert[0].find(fall.im_text), std::string::npos) << gehoert[0];
    ASSERT_EQ(gemeldet.size(), 1u) << "told once, by the read that raised";
    EXPECT_EQ(gemeldet[0], gehoert[0]);
    EXPECT_EQ(w.hauptfenster_wenn_geladen(), nullptr);
    for (QWindow* offen : QGuiApplication::topLevelWindows()) {
      EXPECT_FALSE(offen->property(HAUPTFENSTER_NEBENHER).toBool());
    }
    fenster_weg();
  }
}

// The pacing itself: with slices of no length, a tree of many objects is
// created over many passes of the loop, each pass free for other events.
TEST(BrutRegler, ATreeOfManyObjectsIsCreatedOverManyPassesOfTheLoop) {
  testing::widgets_app();
  QQmlEngine engine;
  brut::Regler regler(0);
  engine.setIncubationController(&regler);
  QQmlComponent komponente(&engine);
  komponente.setData("import QtQuick\nItem { Repeater { model: 200; Item {} } }\n", QUrl::fromLocalFile(QStringLiteral("/nirgends/Viele.qml")));
  ASSERT_TRUE(komponente.isReady()) << komponente.errorString().toStdString();
  bool fertig = false;
  brut::Brut brut([&](QQmlIncubator::Status stand) { fertig = stand == QQmlIncubator::Ready; });
  komponente.create(brut, engine.rootContext());
  int runden = 0;
  QTimer zaehler;
  zaehler.setInterval(0);
  QObject::connect(&zaehler, &QTimer::timeout, [&] { ++runden; });
  zaehler.start();
  ASSERT_TRUE(warte([&] { return fertig || brut.isError(); }));
  ASSERT_TRUE(fertig);
  EXPECT_GT(runden, 10) << "the creation went in one go";
  std::unique_ptr<QObject> wurzel(brut.object());
  ASSERT_NE(wurzel, nullptr);
  EXPECT_EQ(engine.incubationController(), &regler);
  EXPECT_EQ(regler.incubatingObjectCount(), 0);
  engine.setIncubationController(nullptr);
}

}  // namespace
}  // namespace quorvel::ui_qml::testfakes
