// One QML file binds every property of the main bridge by name, as the
// pages do; loaded against the real bridge it must find each one and read
// it without a warning.
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlError>
#include <QMetaProperty>

#include <memory>

#include "app/fenster/hauptbruecke.h"
#include "app_test_support.h"

namespace quorvel::start {
namespace {

struct Geladen {
  std::unique_ptr<QObject> objekt;
  QStringList warnungen;
};

// Warnings are gathered into `g` for as long as the component lives.
void laden(QQmlEngine& engine, QQmlComponent& komponente, Geladen& g) {
  engine.setOutputWarningsToStandardError(false);
  QObject::connect(&engine, &QQmlEngine::warnings, &komponente, [&g](const QList<QQmlError>& liste) {
    for (const QQmlError& f : liste) g.warnungen << f.toString();
  });
  g.objekt.reset(komponente.create());
}

TEST(BrueckeEigenschaften, EveryPropertyIsFoundAndReadWithoutAWarning) {
  testing::widget_app();
  fenster::Hauptbruecke b;
  QQmlEngine engine;
  engine.rootContext()->setContextProperty("Backend", &b);
  QQmlComponent komponente(&engine, QUrl::fromLocalFile(QUORVEL_TEST_SOURCE_ROOT "/tests/app/bruecke_eigenschaften.qml"));
  ASSERT_TRUE(komponente.isReady()) << komponente.errorString().toStdString();
  Geladen g;
  laden(engine, komponente, g);
  ASSERT_NE(g.objekt, nullptr);
  EXPECT_EQ(g.objekt->property("fehlend").toString().toStdString(), "");
  EXPECT_EQ(g.objekt->property("ungelesen").toString().toStdString(), "");
  // The file binds every property the bridge has, not only the ones it lists.
  QStringList gebunden = g.objekt->property("namen").toStringList();
  QStringList eigene;
  const QMetaObject* art = b.metaObject();
  for (int i = QObject::staticMetaObject.propertyCount(); i < art->propertyCount(); ++i) {
    eigene << QString::fromLatin1(art->property(i).name());
  }
  gebunden.sort();
  eigene.sort();
  EXPECT_FALSE(eigene.isEmpty());
  QStringList fehlt, fremd;
  for (const auto& n : eigene)
    if (!gebunden.contains(n)) fehlt << n;
  for (const auto& n : gebunden)
    if (!eigene.contains(n)) fremd << n;
  EXPECT_TRUE(fehlt.isEmpty() && fremd.isEmpty()) << "not bound: " << fehlt.join(", ").toStdString()
                                                   << "; not the bridge's: " << fremd.join(", ").toStdString();
  // Every change signal makes the pages read again.
  Q_EMIT b.statsChanged();
  Q_EMIT b.leaderboardChanged();
  Q_EMIT b.accountChanged();
  Q_EMIT b.updateChanged();
  Q_EMIT b.onboardingChanged();
  EXPECT_EQ(g.warnungen, QStringList());
}

// The check itself: a name the bridge does not have is reported.
TEST(BrueckeEigenschaften, ANameTheBridgeLacksIsReported) {
  testing::widget_app();
  fenster::Hauptbruecke b;
  QQmlEngine engine;
  engine.rootContext()->setContextProperty("Backend", &b);
  QQmlComponent komponente(&engine);
  komponente.setData("import QtQml\nQtObject {\n  readonly property var werte: ({ wordsToday: Backend.wordsToday, "
                     "gibtEsNicht: Backend.gibtEsNicht })\n  readonly property string fehlend: Object.keys(werte)"
                     ".filter(function (n) { return !(n in Backend) }).join(\" \")\n}\n",
                     QUrl());
  ASSERT_TRUE(komponente.isReady()) << komponente.errorString().toStdString();
  Geladen g;
  laden(engine, komponente, g);
  ASSERT_NE(g.objekt, nullptr);
  EXPECT_EQ(g.objekt->property("fehlend").toString().toStdString(), "gibtEsNicht");
}

}  // namespace
}  // namespace quorvel::start
