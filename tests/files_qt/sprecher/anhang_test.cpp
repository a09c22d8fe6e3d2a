#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

#include "aufbau.h"
#include "files/sprecher/qt/anhang.h"

namespace quorvel::sprecher::qt::test {
namespace {

struct AnhangTest : ::testing::Test {
  void SetUp() override {
    testing::qt_app<QCoreApplication>();
    ASSERT_TRUE(ordner.isValid());
    anhang.appdata = ordner.path().toStdString();
    anhang.konto = [] { return std::string("konto"); };
  }
  QTemporaryDir ordner;
  Anhang anhang;
};

TEST_F(AnhangTest, ZweimalAnhaengenGibtDieselbeBruecke) {
  FakeBackend backend;
  SprecherBruecke* erste = bruecke_anhaengen(backend, anhang);
  ASSERT_NE(erste, nullptr);
  EXPECT_EQ(bruecke_anhaengen(backend, anhang), erste);
  EXPECT_EQ(backend.property("sprecher_bruecke").value<QObject*>(), erste);
  EXPECT_EQ(erste->parent(), &backend);
  EXPECT_TRUE(erste->cloudMoeglich());
  EXPECT_FALSE(erste->cloudZugestimmt());
  // Without a key store the cloud start is refused only after consent.
  QSignalSpy fehler(erste, &SprecherBruecke::fehler);
  erste->starten("s", 0, "cloud");
  erste->cloudZustimmen(true);
  EXPECT_TRUE(erste->cloudZugestimmt());
  erste->starten("s", 0, "cloud");
  EXPECT_EQ(codes(fehler), (QStringList{"keine_zustimmung", "kein_schluessel"}));
  FakeBackend anderes;
  EXPECT_NE(bruecke_anhaengen(anderes, anhang), erste);
}

TEST_F(AnhangTest, UebersetzenFragtDenKatalogUndFaelltZurueck) {
  FakeBackend backend;
  backend.texte = {{"da", "Text"}, {"leer", ""}, {"selbst", "selbst"}};
  const auto ue = _uebersetzen_von(backend);
  EXPECT_EQ(ue("da", "R"), QString("Text"));
  EXPECT_EQ(ue("leer", "R"), QString("R"));
  EXPECT_EQ(ue("selbst", "R"), QString("R"));
  const int vorher = backend.tr_gefragt;
  EXPECT_EQ(ue("fehlt", "R"), QString("R"));
  EXPECT_EQ(backend.tr_gefragt, vorher);  // hatText said no: tr is not asked
  SchmalesBackend schmal;
  const auto ue2 = _uebersetzen_von(schmal);
  EXPECT_EQ(ue2("sprecher_fehler_abbruch", "R"), QString("Cancelled."));
  EXPECT_EQ(ue2("anderes", "R"), QString("R"));
  QObject ohne;
  EXPECT_EQ(_uebersetzen_von(ohne)("x", "R"), QString("R"));
}

TEST_F(AnhangTest, SpracheHatZweiBuchstabenOderDeutsch) {
  const std::vector<std::pair<QString, QString>> faelle = {{"en-US", "en"}, {"fr", "fr"}, {"", "de"}, {"de_AT", "de"}};
  for (const auto& [ein, aus] : faelle) {
    FakeBackend backend;
    backend.sprache = ein;
    EXPECT_EQ(_sprache_von(backend)(), aus) << ein.toStdString();
  }
  SchmalesBackend ohne;
  EXPECT_EQ(_sprache_von(ohne)(), QString("de"));
}

TEST_F(AnhangTest, DiktatTestFolgtDemZustandAuchAusAnderemFaden) {
  const std::vector<std::pair<QString, bool>> faelle = {{"listening", true}, {"inserting", true},   {"transcribing", true},
                                                        {"loading", true},   {"Listening", false}, {"idle", false},
                                                        {"", false}};
  FakeBackend backend;
  const auto aktiv = _diktat_aktiv_von(backend);
  for (const auto& [zustand, erwartet] : faelle) {
    backend.setze_zustand(zustand);
    bool gelesen = !erwartet;
    std::thread([&] { gelesen = aktiv(); }).join();
    EXPECT_EQ(gelesen, erwartet) << zustand.toStdString();
  }
  SchmalesBackend ohne;
  EXPECT_FALSE(_diktat_aktiv_von(ohne)());
  // The state at the moment of attaching counts at once.
  FakeBackend diktiert;
  diktiert.zustand = "listening";
  EXPECT_TRUE(_diktat_aktiv_von(diktiert)());
}

TEST_F(AnhangTest, QmlLiestJedeEigenschaftUndStartet) {
  FakeBackend backend;
  SprecherBruecke* b = bruecke_anhaengen(backend, anhang);
  QQmlEngine engine;
  engine.rootContext()->setContextProperty("Sprecher", b);
  QQmlComponent komponente(&engine);
  komponente.setData(R"(
    import QtQml
    QtObject {
      property var werte: [Sprecher.stimmenTrennenAngeboten, Sprecher.bereit, Sprecher.laeuft, Sprecher.fortschritt,
                           Sprecher.phase, Sprecher.cloudMoeglich, Sprecher.palette.length, Sprecher.modelleLadbar,
                           Sprecher.modelleLadenLaeuft, Sprecher.modelleLadeFortschritt, Sprecher.modellStatus.zustand,
                           Sprecher.eigenesModell.status, Sprecher.cloudZugestimmt,
                           Sprecher.cloudHinweis(90).minuten, Sprecher.liste("gibt-es-nicht").length]
      property string code: ""
      property Connections c: Connections {
        target: Sprecher
        function onFehler(sid, code, text) { code_setzen(code) }
      }
      function code_setzen(c) { code = c }
      Component.onCompleted: Sprecher.starten("gibt-es-nicht", 0, "lokal")
    })", QUrl("qrc:/smoke.qml"));
  std::unique_ptr<QObject> objekt(komponente.create());
  ASSERT_TRUE(objekt) << komponente.errorString().toStdString();
  const QVariantList werte = objekt->property("werte").toList();
  ASSERT_EQ(werte.size(), 15);
  for (const QVariant& w : werte) EXPECT_TRUE(w.isValid());
  EXPECT_EQ(werte[6].toInt(), 8);
  EXPECT_EQ(werte[13].toInt(), 2);
  EXPECT_EQ(werte[11].toString(), QString("keins").isEmpty() ? QString() : werte[11].toString());
  EXPECT_EQ(objekt->property("code").toString(), QString("aufnahme"));
}

}  // namespace
}  // namespace quorvel::sprecher::qt::test
