#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>

#include "bruecke_fixture.h"

namespace quorvel::konverter_bruecke {
namespace {

// What QML sees of the bridge: the rule's writable properties, the
// read-only input kind, and slots that answer plain values.
TEST_F(BrueckeTest, QmlSchreibtNurWasSchreibbarIst) {
  auto b = neue_bruecke();
  QQmlEngine engine;
  engine.rootContext()->setContextProperty("Konverter", b.get());
  const auto werte = [&](const char* js) {
    QQmlExpression ausdruck(engine.rootContext(), nullptr, QString::fromUtf8(js));
    const QVariant v = ausdruck.evaluate();
    return std::pair{v, ausdruck.hasError()};
  };
  EXPECT_FALSE(werte("Konverter.voreinstellung = 'mp4'").second);
  EXPECT_EQ(b->voreinstellung(), "mp4");
  EXPECT_TRUE(werte("'use strict'; Konverter.eingangsart = 'video'").second);
  EXPECT_EQ(b->eingangsart(), "");
  EXPECT_EQ(werte("Konverter.ablegen([]).length").first.toInt(), 0);
  EXPECT_EQ(werte("Konverter.alleZiele.length").first.toInt(), KonverterBruecke::alleZiele().size());
  EXPECT_EQ(werte("Konverter.regelOptionen.arten.length").first.toInt(), 5);
  // An id that no drop made is answered, never an error.
  EXPECT_EQ(werte("Konverter.ergebnisInfo('000000000000').auftragId").first, QVariant());
  EXPECT_EQ(werte("Konverter.schaetzen('x', 'mp3', 'ausgewogen', 0).warnungen[0].k").first.toString(),
            "konv.m.nichtBereit");
}

}  // namespace
}  // namespace quorvel::konverter_bruecke
