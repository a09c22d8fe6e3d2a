#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlError>

#include <gtest/gtest.h>

#include <map>

#include "data_folders.h"
#include "gui_app.h"
#include "sessions/qt/sitzung.h"

namespace quorvel::ui_qml::sitzung_steuerung {
namespace {

// Every property bound and the slots with results called, as the recording
// window does; any QML warning fails.
TEST(SitzungQml, EveryPropertyAndSlotIsReachableFromQml) {
  testing::gui_app();
  const auto basis = testing::fresh_directory("sitzungen");
  std::map<std::string, nlohmann::ordered_json> cfg;
  Hinterland h;
  h.cfg = [&](const std::string& k, const nlohmann::ordered_json& v) {
    auto it = cfg.find(k);
    return it == cfg.end() ? v : it->second;
  };
  h.cfg_set = [&](const std::string& k, const nlohmann::ordered_json& v) { cfg[k] = v; };
  Optionen o;
  o.basis = basis;
  o.ausgaenge_quelle = [] { return std::vector<Ausgang>{{"a", "Lautsprecher", true}}; };
  o.geraete_quelle = [] { return std::vector<audio::Eingabegeraet>{}; };
  o.bildschirme_quelle = [] {
    return std::pair<std::string, std::vector<BildEintrag>>{"", {{1, "DP-1", true, 0, 0, 1920, 1080}}};
  };
  o.diktat_mikrofon = [] { return std::string("Eingebaut"); };
  Sitzung s(h, nullptr, o);

  QQmlEngine engine;
  QList<QQmlError> warnungen;
  QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError>& w) { warnungen += w; });
  engine.rootContext()->setContextProperty(QStringLiteral("Sitzung"), &s);
  QQmlComponent c(&engine);
  c.setData(R"(
import QtQml 2.15
QtObject {
  property var werte: [Sitzung.zustand, Sitzung.gerettet, Sitzung.bildStoerung, Sitzung.ohneVideo, Sitzung.alsWav,
    Sitzung.datei, Sitzung.fehlerText, Sitzung.sekunden, Sitzung.pegel, Sitzung.quelle, Sitzung.speicherort,
    Sitzung.speicherortKurz, Sitzung.speicherortArt, Sitzung.hinweisNoetig, Sitzung.erstesMal,
    Sitzung.mikrofonName, Sitzung.mikrofone, Sitzung.ausgaenge, Sitzung.ausgabeName, Sitzung.ausgabeFest,
    Sitzung.bildschirme, Sitzung.bildMoeglich, Sitzung.bildWahl, Sitzung.qualitaet, Sitzung.bildrate,
    Sitzung.bildhoehe, Sitzung.groessen, Sitzung.sitzungen, Sitzung.spielOrdner, Sitzung.spielLaeuft,
    Sitzung.spielAnteil, Sitzung.erkOrdner, Sitzung.erkZustand, Sitzung.erkBelegt, Sitzung.erkAnteil,
    Sitzung.erkRest, Sitzung.erkSatz, Sitzung.erkWartet, Sitzung.erkFehlerStellen, Sitzung.erkFehler,
    Sitzung.gespeichertDatei, Sitzung.gespeichertOrt, Sitzung.speicherFehler, Sitzung.speichertGerade,
    Sitzung.pegelMikro, Sitzung.pegelPc, Sitzung.markenAnzahl, Sitzung.reiterGemerkt, Sitzung.aufnahmeGemerkt]
  property string wunsch: ""
  Component.onCompleted: {
    Sitzung.listeLesen(); Sitzung.geraeteNeuLesen(); Sitzung.ausgaengeNeuLesen(); Sitzung.auffrischen()
    Sitzung.merkeReiter("text"); Sitzung.zeigeReiter("aufnahmen"); wunsch = Sitzung.nimmReiterWunsch()
    Sitzung.setQuelle("mikro"); Sitzung.setQualitaet("kompakt"); Sitzung.setBildrate(30); Sitzung.setBildhoehe(0)
    Sitzung.setBild("DP-1"); Sitzung.setAusgabe("a"); Sitzung.setMikrofon(""); Sitzung.hinweisGesehen()
    Sitzung.merkeAufnahme("x"); Sitzung.zeigeSeite("sitzung"); Sitzung.vorhoeren(false)
    var z = Sitzung.zeitSatz("dauer", 90) + Sitzung.textVon("x").length + Sitzung.stellenVon("x")
    if (Sitzung.kopieren("x") || Sitzung.markieren()) z = ""
    Sitzung.anhoeren("x"); Sitzung.springe(0.5); Sitzung.anhoerenStopp(); Sitzung.zeigen("x"); Sitzung.loeschen("x")
    Sitzung.erkennen("x"); Sitzung.erkPause(); Sitzung.erkWeiter(); Sitzung.erkAbbrechen(); Sitzung.erkNochEinmal("x")
    Sitzung.speichern("x", "text"); Sitzung.zeigeDatei(""); Sitzung.schliessen(); Sitzung.ordnerOeffnen()
  }
}
)",
            QUrl(QStringLiteral("qrc:/sitzung_test.qml")));
  std::unique_ptr<QObject> wurzel(c.create());
  ASSERT_TRUE(wurzel) << c.errorString().toStdString();
  for (const auto& w : warnungen) ADD_FAILURE() << w.toString().toStdString();
  EXPECT_EQ(wurzel->property("werte").toList().size(), 49);
  EXPECT_EQ(wurzel->property("wunsch").toString(), "aufnahmen");
  EXPECT_EQ(cfg["sitzung_qualitaet"], "kompakt");
  EXPECT_EQ(cfg["sitzung_bild"], "DP-1");
}

}  // namespace
}  // namespace quorvel::ui_qml::sitzung_steuerung
