#include "watch/qt/szenengraph_wache.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "core/logging.h"
#include "log_fang.h"
#include "widgets_app.h"

namespace quorvel::szenengraph_wache {
namespace {

class SzenengraphWache : public ::testing::Test {
 protected:
  void SetUp() override {
    quorvel::testing::widgets_app();
    zuruecksetzen();
    logging::get("szenengraph").add_handler(fang);
  }
  void TearDown() override {
    logging::get("szenengraph").remove_handler(fang);
    zuruecksetzen();
  }
  std::shared_ptr<quorvel::testing::LogFang> fang = std::make_shared<quorvel::testing::LogFang>();
};

TEST_F(SzenengraphWache, AnErrorOfAConnectedWindowIsCountedAndLoggedOnce) {
  QQuickWindow fenster;
  EXPECT_TRUE(anbinden(&fenster));
  EXPECT_TRUE(anbinden(&fenster));
  Q_EMIT fenster.sceneGraphError(QQuickWindow::ContextNotAvailable, QStringLiteral("kein Gerät"));
  EXPECT_EQ(fehler_gezaehlt(), 1);
  EXPECT_EQ(letzter_fehler(), "kein Gerät");
  EXPECT_EQ(fang->zeilen(), std::vector<std::string>{
                                "Fenster kann nicht zeichnen (ContextNotAvailable): kein Gerät. Quorvel laeuft weiter "
                                "(szenengraph_wache)."});
  Q_EMIT fenster.sceneGraphError(QQuickWindow::ContextNotAvailable, QString());
  EXPECT_EQ(fehler_gezaehlt(), 2);
  EXPECT_EQ(letzter_fehler(), "");
}

TEST_F(SzenengraphWache, OnlyQuickWindowsAreConnectedAndTheSweepCountsThem) {
  QWindow einfach;
  QWidget widget;
  EXPECT_FALSE(anbinden(&einfach));
  EXPECT_FALSE(anbinden(&widget));
  EXPECT_FALSE(anbinden(nullptr));
  EXPECT_FALSE(einfach.property(MERKMAL).isValid());
  QQuickWindow a, b;
  EXPECT_EQ(rundgang(), 2);
  EXPECT_EQ(rundgang(), 2);
  EXPECT_TRUE(a.property(MERKMAL).toBool());
  Q_EMIT b.sceneGraphError(QQuickWindow::ContextNotAvailable, QStringLiteral("x"));
  EXPECT_EQ(fehler_gezaehlt(), 1) << "one connection however often swept";
}

TEST_F(SzenengraphWache, AnEnginesWindowsAreConnectedAsTheyAreCreated) {
  QQmlApplicationEngine engine;
  ASSERT_TRUE(engine_anbinden(&engine));
  engine.loadData("import QtQuick\nimport QtQuick.Window\nItem { Window { objectName: \"a\" }\n"
                  "Item { Window { objectName: \"b\" } } }");
  ASSERT_EQ(engine.rootObjects().size(), 1);
  auto fenster = engine.rootObjects().front()->findChildren<QQuickWindow*>();
  ASSERT_EQ(fenster.size(), 2);
  for (QQuickWindow* f : fenster) EXPECT_TRUE(f->property(MERKMAL).toBool()) << f->objectName().toStdString();
  engine.loadData("kaputt {");  // a failed load announces a null object
  EXPECT_EQ(engine.rootObjects().size(), 1);
}

TEST_F(SzenengraphWache, OneSweepTimerHoweverOftenItIsSetUp) {
  QQuickWindow fenster;
  ASSERT_TRUE(einrichten());
  ASSERT_TRUE(einrichten(QCoreApplication::instance()));
  auto timer = QCoreApplication::instance()->findChildren<QTimer*>(QStringLiteral("quorvel-szenengraph-wache"));
  ASSERT_EQ(timer.size(), 1);
  EXPECT_EQ(timer.front()->interval(), RUNDGANG_MS);
  EXPECT_TRUE(fenster.property(MERKMAL).toBool()) << "swept at once";
}

}  // namespace
}  // namespace quorvel::szenengraph_wache
