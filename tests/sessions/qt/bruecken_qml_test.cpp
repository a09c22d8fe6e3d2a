#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlError>

#include <gtest/gtest.h>

#include <fstream>

#include "data_folders.h"
#include "gui_app.h"
#include "sessions/qt/sitzung_bibliothek_steuerung.h"
#include "sessions/qt/sitzung_ki_steuerung.h"

namespace quorvel::ui_qml::sitzung_ki_steuerung {
namespace {

// Every property bound and every slot called as the text page does; any QML
// warning fails.
TEST(SitzungKiQml, EveryPropertyAndSlotIsReachableFromQml) {
  testing::gui_app();
  const auto basis = testing::fresh_directory("sitzungen");
  std::filesystem::create_directories(basis / "a");
  std::ofstream(basis / "a" / "sitzung.json") << "{}";
  std::ofstream(basis / "a" / "zusammenfassung.json")
      << R"({"version": 1, "sprache": "de", "zusammenfassung": {"titel": "T", "worum": "W", "punkte": [], "kapitel": [], "art": "vortrag"},
            "aufgaben": [{"text": "A", "wer": "", "start_s": null, "fuer_mich": false}]})";
  Optionen o;
  o.basis = basis;
  SitzungKi s(nullptr, o);

  QQmlEngine engine;
  QList<QQmlError> warnungen;
  QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError>& w) { warnungen += w; });
  engine.rootContext()->setContextProperty(QStringLiteral("SitzungKi"), &s);
  engine.rootContext()->setContextProperty(QStringLiteral("ordner"),
                                           QString::fromStdString((basis / "a").string()));
  QQmlComponent c(&engine);
  c.setData(R"(
import QtQml 2.15
QtObject {
  property var werte: [SitzungKi.verfuegbar, SitzungKi.laeuft]
  property string zustand: SitzungKi.zustandVon(ordner)
  property string titel: ""
  property int aufgaben: 0
  Component.onCompleted: {
    var e = SitzungKi.ergebnisVon(ordner)
    titel = e.titel; aufgaben = e.aufgaben.length
    var f = SitzungKi.fortschrittVon(ordner)
    var x = SitzungKi.fehlerVon(ordner) + f.schritt + f.schritte + SitzungKi.exportVon(ordner).worum
    SitzungKi.abhaken(ordner, 0, true); SitzungKi.kopieren(ordner)
    SitzungKi.zusammenfassen(ordner); SitzungKi.abbrechenVon(ordner); SitzungKi.abbrechen(); SitzungKi.verwerfen(ordner)
  }
}
)",
            QUrl(QStringLiteral("qrc:/sitzung_ki_test.qml")));
  std::unique_ptr<QObject> wurzel(c.create());
  ASSERT_TRUE(wurzel) << c.errorString().toStdString();
  for (const auto& w : warnungen) ADD_FAILURE() << w.toString().toStdString();
  EXPECT_EQ(wurzel->property("zustand").toString(), "fertig");
  EXPECT_EQ(wurzel->property("titel").toString(), "T");
  EXPECT_EQ(wurzel->property("aufgaben").toInt(), 1);
  EXPECT_TRUE(s.ergebnisVon(QString::fromStdString((basis / "a").string()))["aufgaben"].toList()[0].toMap()["erledigt"].toBool());
}

TEST(SitzungBibliothekQml, EveryPropertyAndSlotIsReachableFromQml) {
  testing::gui_app();
  const auto basis = testing::fresh_directory("sitzungen");
  sitzung_bibliothek_steuerung::Optionen o;
  o.basis = basis;
  o.bei_ende = false;
  o.owner = [] { return std::optional<std::string>("local"); };
  sitzung_bibliothek_steuerung::SitzungBibliothek b(nullptr, o);

  QQmlEngine engine;
  QList<QQmlError> warnungen;
  QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError>& w) { warnungen += w; });
  engine.rootContext()->setContextProperty(QStringLiteral("SitzungBibliothek"), &b);
  QQmlComponent c(&engine);
  c.setData(R"(
import QtQml 2.15
QtObject {
  property var werte: [SitzungBibliothek.eintraege, SitzungBibliothek.anzahl, SitzungBibliothek.gesamtDauerS,
    SitzungBibliothek.laedt, SitzungBibliothek.fehlerText, SitzungBibliothek.rueckgaengigKennung,
    SitzungBibliothek.rueckgaengigTitel, SitzungBibliothek.rueckgaengigBisMs, SitzungBibliothek.rueckgaengigFristS]
  property var fertig: []
  property Connections c: Connections {
    target: SitzungBibliothek
    function onVorschauFertig(kennung) { fertig.push(kennung) }
  }
  Component.onCompleted: {
    SitzungBibliothek.setAufnahmeLaeuft(false); SitzungBibliothek.loesche("x"); SitzungBibliothek.rueckgaengig()
    SitzungBibliothek.fehlerWeg(); SitzungBibliothek.imOrdnerZeigen("x"); SitzungBibliothek.oeffnen("x")
    SitzungBibliothek.benenne("x", "T"); SitzungBibliothek.aktualisieren(); SitzungBibliothek.beenden()
  }
}
)",
            QUrl(QStringLiteral("qrc:/sitzung_bibliothek_test.qml")));
  std::unique_ptr<QObject> wurzel(c.create());
  ASSERT_TRUE(wurzel) << c.errorString().toStdString();
  for (const auto& w : warnungen) ADD_FAILURE() << w.toString().toStdString();
  EXPECT_EQ(wurzel->property("werte").toList().size(), 9);
}

}  // namespace
}  // namespace quorvel::ui_qml::sitzung_ki_steuerung
