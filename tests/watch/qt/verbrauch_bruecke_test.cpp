#include "watch/qt/verbrauch_bruecke.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include "watch/verbrauch_messer.h"
#include "watch/verbrauch_zentrale.h"
#include "widgets_app.h"

namespace quorvel::verbrauch_bruecke {
namespace {

using verbrauch::Json;
using verbrauch::Zentrale;

class BrueckeTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::widgets_app(); }
  std::shared_ptr<Zentrale> z = std::make_shared<Zentrale>();
  verbrauch_messer::Abtaster abtaster{{.zentrale = z}};
  Quellen keine{.zentrale = [] { return std::shared_ptr<Zentrale>(); },
                .abtaster = []() -> verbrauch_messer::Abtaster* { throw std::runtime_error("kein Abtaster"); }};
};

TEST_F(BrueckeTest, TheChoiceTakesOnlyKnownNamesAndSignalsRealChanges) {
  VerbrauchBruecke b(z, &abtaster);
  EXPECT_EQ(b.groesse(), "ram");
  EXPECT_EQ(b.zeitraum(), "10m");
  EXPECT_FALSE(b.sichtbar());
  EXPECT_FALSE(b.timer_laeuft());
  QSignalSpy wahl(&b, &VerbrauchBruecke::wahlGeaendert);
  for (const char* wert : {"warte", "warte", "Warte", "", "tag"}) b.setGroesse(wert);
  EXPECT_EQ(b.groesse(), "warte");
  EXPECT_EQ(wahl.count(), 1);
  for (const char* wert : {"gesamt", "jahr", "gesamt"}) b.setZeitraum(wert);
  EXPECT_EQ(b.zeitraum(), "gesamt");
  EXPECT_EQ(wahl.count(), 2);
}

TEST_F(BrueckeTest, VisibilityRaisesTheSamplersCountOnceAndDrivesTheRefresh) {
  VerbrauchBruecke b(z, &abtaster);
  QSignalSpy geaendert(&b, &VerbrauchBruecke::geaendert);
  b.setSichtbar(true);
  b.setSichtbar(true);
  EXPECT_EQ(abtaster.sichtbar_zahl(), 1);
  EXPECT_EQ(geaendert.count(), 1) << "at once";
  EXPECT_TRUE(b.timer_laeuft());
  EXPECT_TRUE(geaendert.wait(5000)) << "and then from the timer";
  b.setSichtbar(false);
  EXPECT_EQ(abtaster.sichtbar_zahl(), 0);
  EXPECT_FALSE(b.timer_laeuft());
  b.setSichtbar(false);
  EXPECT_EQ(abtaster.sichtbar_zahl(), 0);
}

TEST_F(BrueckeTest, ThePageGetsTheCentresAnswersOrFreshFallbacks) {
  VerbrauchBruecke ohne(nullptr, nullptr, nullptr, keine);
  ohne.starten();
  QSignalSpy geaendert(&ohne, &VerbrauchBruecke::geaendert);
  ohne.setSichtbar(true);
  EXPECT_EQ(geaendert.count(), 1) << "without a sampler the page still refreshes";
  QVariantMap jetzt = ohne.jetzt().toMap();
  EXPECT_EQ(jetzt.keys(), (QStringList{"ampel", "diktate", "teile", "werte"}));
  jetzt["werte"] = 5;
  EXPECT_EQ(ohne.jetzt().toMap()["werte"].toMap().size(), 0);
  EXPECT_EQ(ohne.verlauf("ram", "10m").toMap().keys(), (QStringList{"hatDaten", "kennzahlen", "punkte"}));
  EXPECT_TRUE(ohne.diktate(-1).toList().isEmpty());

  for (double w : {1.0, 2.0, 3.0}) z->diktat_fertig(w);
  z->aufnehmen(Json{{"cpu", 5.0}});
  VerbrauchBruecke b(z, &abtaster);
  EXPECT_EQ(b.diktate(-1).toList().size(), 3);
  EXPECT_EQ(b.diktate(0).toList().size(), 0);
  EXPECT_EQ(b.diktate(5).toList().size(), 3);
  EXPECT_EQ(b.diktate(-1).toList().front().toMap()["warte"].toDouble(), 3.0) << "newest first";
  const QVariantMap werte = b.jetzt().toMap()["werte"].toMap();
  EXPECT_EQ(werte["cpu"].toDouble(), 5.0);
  EXPECT_TRUE(werte["gpu"].isNull()) << "not measured reaches QML as null";
  EXPECT_EQ(werte["gpu"].metaType(), QMetaType::fromType<std::nullptr_t>());
  EXPECT_EQ(b.verlauf("", "").toMap()["groesse"].toString(), "ram") << "the centre's own fallback";
}

TEST_F(BrueckeTest, OneBridgePerBackendSurvivesARebuild) {
  QObject backend;
  VerbrauchBruecke* erste = bruecke_anhaengen(backend);
  erste->setGroesse("cpu");
  EXPECT_EQ(bruecke_anhaengen(backend), erste);
  EXPECT_EQ(erste->parent(), &backend);
  EXPECT_EQ(erste->groesse(), "cpu");
}

TEST_F(BrueckeTest, ThePageLoadsWithoutAWarningWithTheBridgeTheFallbackAndWithout) {
  z->diktat_fertig(2.5, {.kaltstart = true});
  z->aufnehmen(Json{{"ram", 100.0}, {"cpu", 3.0}});
  VerbrauchBruecke mit(z, &abtaster);
  VerbrauchBruecke ohne(nullptr, nullptr, nullptr, keine);
  for (VerbrauchBruecke* b : {&mit, &ohne, static_cast<VerbrauchBruecke*>(nullptr)}) {
    QQmlEngine engine;
    QList<QQmlError> warnungen;
    QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError>& w) { warnungen += w; });
    if (b) engine.rootContext()->setContextProperty("Verbrauch", b);
    QQmlComponent c(&engine, QUrl::fromLocalFile(QUORVEL_TEST_SOURCE_ROOT "/qml/pages/einstellungen/VerbrauchInhalt.qml"));
    std::unique_ptr<QObject> seite(c.create());
    ASSERT_NE(seite, nullptr) << c.errorString().toStdString();
    if (b) b->setSichtbar(true);
    QCoreApplication::processEvents();
    if (b) {
      b->setGroesse("warte");
      b->setZeitraum("gesamt");
      QCoreApplication::processEvents();
    }
    seite.reset();
    for (const QQmlError& w : warnungen) ADD_FAILURE() << w.toString().toStdString();
  }
}

}  // namespace
}  // namespace quorvel::verbrauch_bruecke
