// The pages read every property of `Sprachnotizen` from QML in a real window
// on the tests' own X server; any QML warning fails.
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickWindow>
#include <QTest>

#include <memory>

#include "auf_x.h"
#include "bruecke_fixture.h"

namespace quorvel::sprachnotizen_bruecke {
namespace {

constexpr const char* QML = R"(
import QtQuick
import QtQuick.Window
Window {
  width: 320; height: 200; visible: true
  property var p_alteApp: Sprachnotizen.alteApp
  property var p_alteAppAutostart: Sprachnotizen.alteAppAutostart
  property var p_alteAppWirdBeendet: Sprachnotizen.alteAppWirdBeendet
  property var p_alteAppTrotzdem: Sprachnotizen.alteAppTrotzdem
  property var p_alteAppFehlgeschlagen: Sprachnotizen.alteAppFehlgeschlagen
  property var p_kleinesModellFehlt: Sprachnotizen.kleinesModellFehlt
  property var p_kleinLaedt: Sprachnotizen.kleinLaedt
  property var p_kleinAnteil: Sprachnotizen.kleinAnteil
  property var p_kleinFehler: Sprachnotizen.kleinFehler
  property var p_cloudZustand: Sprachnotizen.cloudZustand
  property var p_cloudMeldung: Sprachnotizen.cloudMeldung
  property var p_notizen: Sprachnotizen.notizen
  property var p_anzahl: Sprachnotizen.anzahl
  property var p_wichtig: Sprachnotizen.wichtig
  property var p_erledigtAnzahl: Sprachnotizen.erledigtAnzahl
  property var p_bereit: Sprachnotizen.bereit
  property var p_hoerenVerfuegbar: Sprachnotizen.hoerenVerfuegbar
  property var p_hoerenGrund: Sprachnotizen.hoerenGrund
  property var p_mikrofonOffen: Sprachnotizen.mikrofonOffen
  property var p_zustand: Sprachnotizen.zustand
  property var p_lausch: Sprachnotizen.lausch
  property var p_pegel: Sprachnotizen.pegel
  property var p_zuhoeren: Sprachnotizen.zuhoeren
  property var p_korbId: Sprachnotizen.korbId
  property var p_korbTitel: Sprachnotizen.korbTitel
  property var p_wartend: Sprachnotizen.wartend
  property var p_ordner: Sprachnotizen.ordner
  property var p_einstellungen: Sprachnotizen.einstellungen
  property var p_zoomProzent: Sprachnotizen.zoomProzent
  property var p_bewegungAn: Sprachnotizen.bewegungAn
  property var p_weckwortAn: Sprachnotizen.weckwortAn
  property var p_willkommen: Sprachnotizen.willkommen
  property var p_einfuehrung: Sprachnotizen.einfuehrung
  property var p_immerVorne: Sprachnotizen.immerVorne
  property var p_meldungText: Sprachnotizen.meldungText
  property var p_toast: Sprachnotizen.toast
  property var p_neuId: Sprachnotizen.neuId
  property var p_sprungNr: Sprachnotizen.sprungNr
  property var p_wellen: Sprachnotizen.wellen
  property var p_laufzeit: Sprachnotizen.laufzeit
  property var p_fensterOffen: Sprachnotizen.fensterOffen
  property var p_pruefungen: Sprachnotizen.pruefungen
  property var p_bereitschaftBekannt: Sprachnotizen.bereitschaftBekannt
  property var p_allesBereit: Sprachnotizen.allesBereit
  property var p_mikrofonFehlt: Sprachnotizen.mikrofonFehlt
  property var p_fortschrittText: Sprachnotizen.fortschrittText
  property var p_modellLaedt: Sprachnotizen.modellLaedt
  property var p_fortschrittAnteil: Sprachnotizen.fortschrittAnteil
  property var p_indexPfad: Sprachnotizen.indexPfad
  property var p_geraete: Sprachnotizen.geraete
  property var p_mikrofonAutomatisch: Sprachnotizen.mikrofonAutomatisch
  property var p_ausgaben: Sprachnotizen.ausgaben
  property var p_ausgabeWahl: Sprachnotizen.ausgabeWahl
  property var p_sprachen: Sprachnotizen.sprachen
  property var p_spracheWahl: Sprachnotizen.spracheWahl
  property var p_ordnerRoh: Sprachnotizen.ordnerRoh
  property var p_schluesselVorhanden: Sprachnotizen.schluesselVorhanden
  property var p_schluesselGueltig: Sprachnotizen.schluesselGueltig
  property var p_schluesselErgebnis: Sprachnotizen.schluesselErgebnis
  property var p_schluesselErgebnisSchluessel: Sprachnotizen.schluesselErgebnisSchluessel
  property var p_verbrauchOben: Sprachnotizen.verbrauchOben
  property var p_verbrauchKacheln: Sprachnotizen.verbrauchKacheln
  property var p_verbrauchGraph: Sprachnotizen.verbrauchGraph
  property var p_verbrauchTeile: Sprachnotizen.verbrauchTeile
  property var p_verbrauchDiktate: Sprachnotizen.verbrauchDiktate
  property var p_verbrauchDiktateSumme: Sprachnotizen.verbrauchDiktateSumme
  property var p_verbrauchDiktateAlle: Sprachnotizen.verbrauchDiktateAlle
  property var p_verbrauchGroesse: Sprachnotizen.verbrauchGroesse
  property var p_verbrauchZeitraum: Sprachnotizen.verbrauchZeitraum
  readonly property var namen: ["alteApp", "alteAppAutostart", "alteAppWirdBeendet", "alteAppTrotzdem", "alteAppFehlgeschlagen", "kleinesModellFehlt", "kleinLaedt", "kleinAnteil", "kleinFehler", "cloudZustand", "cloudMeldung", "notizen", "anzahl", "wichtig", "erledigtAnzahl", "bereit", "hoerenVerfuegbar", "hoerenGrund", "mikrofonOffen", "zustand", "lausch", "pegel", "zuhoeren", "korbId", "korbTitel", "wartend", "ordner", "einstellungen", "zoomProzent", "bewegungAn", "weckwortAn", "willkommen", "einfuehrung", "immerVorne", "meldungText", "toast", "neuId", "sprungNr", "wellen", "laufzeit", "fensterOffen", "pruefungen", "bereitschaftBekannt", "allesBereit", "mikrofonFehlt", "fortschrittText", "modellLaedt", "fortschrittAnteil", "indexPfad", "geraete", "mikrofonAutomatisch", "ausgaben", "ausgabeWahl", "sprachen", "spracheWahl", "ordnerRoh", "schluesselVorhanden", "schluesselGueltig", "schluesselErgebnis", "schluesselErgebnisSchluessel", "verbrauchOben", "verbrauchKacheln", "verbrauchGraph", "verbrauchTeile", "verbrauchDiktate", "verbrauchDiktateSumme", "verbrauchDiktateAlle", "verbrauchGroesse", "verbrauchZeitraum"]
  function fehlend() {
    var weg = [];
    for (var i = 0; i < namen.length; ++i) {
      if (Sprachnotizen[namen[i]] === undefined) weg.push(namen[i]);
    }
    return weg.join(",");
  }
  Text { text: p_zustand + " " + p_laufzeit + " " + p_notizen.length + " " + p_wellen.length + " " + p_toast.nr }
  function uebernehmenBeideFormen() {
    return Sprachnotizen.uebernehmen("Milch") === true && Sprachnotizen.uebernehmen("Milch", "h1") === true;
  }
}
)";

TEST(Qml, EveryPropertyBindsInARealWindowWithoutWarnings) {
  if (!testing::auf_x_server()) return;
  testhilfe::app();
  QQmlEngine engine;
  engine.setOutputWarningsToStandardError(false);
  QList<QQmlError> warnungen;
  QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError>& w) { warnungen += w; });
  // Both call forms hand a text on: to a stand-in, never the real folder.
  auto o = testhilfe::synchron();
  o.fabrik = [](const auto&, Rueckrufe) { return std::make_shared<testhilfe::Kern>(std::make_shared<testhilfe::Spur>()); };
  SprachnotizenBruecke b(nullptr, o);
  engine.rootContext()->setContextProperty("Sprachnotizen", &b);
  QQmlComponent c(&engine);
  c.setData(QML, QUrl("qrc:/smoke.qml"));
  std::unique_ptr<QObject> fenster(c.create());
  ASSERT_TRUE(fenster) << c.errorString().toStdString();
  auto* w = qobject_cast<QQuickWindow*>(fenster.get());
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 20000));
  QVariant weg, beide;
  QMetaObject::invokeMethod(fenster.get(), "fehlend", Q_RETURN_ARG(QVariant, weg));
  QMetaObject::invokeMethod(fenster.get(), "uebernehmenBeideFormen", Q_RETURN_ARG(QVariant, beide));
  EXPECT_EQ(weg.toString(), "");
  EXPECT_TRUE(beide.toBool());
  // Every notify group fires once; the bindings read their properties again.
  for (const char* s : {"notizenChanged()", "zustandChanged()", "pegelChanged()", "zuhoerenChanged()", "korbChanged()",
                        "wartendChanged()", "bereitChanged()", "einstellungenChanged()", "bereitschaftChanged()",
                        "toastChanged()", "hervorChanged()", "wellenChanged()", "meldungTextChanged()",
                        "geraeteChanged()", "schluesselChanged()", "verbrauchChanged()", "fensterChanged()",
                        "alteAppChanged()", "kleinChanged()", "cloudChanged()"}) {
    const int i = b.metaObject()->indexOfSignal(s);
    ASSERT_GE(i, 0) << s;
    b.metaObject()->method(i).invoke(&b, Qt::DirectConnection);
  }
  QCoreApplication::processEvents();
  for (const auto& e : warnungen) ADD_FAILURE() << e.toString().toStdString();
}

}  // namespace
}  // namespace quorvel::sprachnotizen_bruecke
