#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "../core/test_einstellungen.h"
#include "../datensicherung/fixture.h"
#include "core/config.h"
#include "qt_app.h"
#include "update/datensicherung/qt/daten_bruecke.h"
#include "update/datensicherung/qt/daten_hinweise.h"

namespace quorvel::daten_bruecke {
namespace {

using Json = nlohmann::ordered_json;

class Seiten : public datensicherung::testing::Fixture {
 protected:
  void SetUp() override {
    quorvel::testing::qt_app<QGuiApplication>();
    Fixture::SetUp();
  }
  // Loads a page with the given context objects; every QML warning fails.
  void laden(const char* datei, QObject* bruecke, QObject* hinweise, const std::function<void()>& danach) {
    QQmlEngine engine;
    QList<QQmlError> warnungen;
    QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError>& w) { warnungen += w; });
    if (bruecke) engine.rootContext()->setContextProperty("DatenSicherung", bruecke);
    if (hinweise) engine.rootContext()->setContextProperty("DatenHinweise", hinweise);
    QQmlComponent c(&engine, QUrl::fromLocalFile(QString(QUORVEL_TEST_SOURCE_ROOT) + "/" + datei));
    std::unique_ptr<QObject> seite(c.create());
    ASSERT_NE(seite, nullptr) << c.errorString().toStdString();
    danach();
    QCoreApplication::processEvents();
    seite.reset();
    for (const QQmlError& w : warnungen) ADD_FAILURE() << datei << ": " << w.toString().toStdString();
  }
};

TEST_F(Seiten, TheDataPageAndTheNoticeViewLoadWithoutAWarning) {
  schreiben(daten() / "config.json", R"({"a": 1})");
  ASSERT_TRUE(datensicherung::vor_update_sichern("2.0", daten()));
  quorvel::testing::TestEinstellungen cfg;
  DatenBruecke bruecke(cfg, nullptr, {.appdata = daten(), .suchorte = [this] { return std::vector{work()}; }});
  config::Config konfig(Json{{"sicherung_fehler", "voll"}});
  daten_hinweise::DatenHinweise hinweise(konfig, nullptr, 0);

  laden("qml/pages/einstellungen/DatenSicherungInhalt.qml", &bruecke, nullptr, [&] {
    QSignalSpy spy(&bruecke, &DatenBruecke::ergebnis);
    bruecke.jetztSichern();
    ASSERT_TRUE(spy.wait(120000));
    bruecke.setSicherungAktiv(true);
    bruecke.setDeinstallDaten("loeschen");
  });
  laden("qml/pages/einstellungen/DatenSicherungInhalt.qml", nullptr, nullptr, [] {});
  laden("qml/DatenHinweisAnsicht.qml", nullptr, &hinweise, [&] {
    EXPECT_EQ(hinweise.anzahl(), 1);
    hinweise.schliessen("sicherung:fehler");
    EXPECT_EQ(hinweise.anzahl(), 0);
  });
  laden("qml/DatenHinweisAnsicht.qml", nullptr, nullptr, [] {});
}

}  // namespace
}  // namespace quorvel::daten_bruecke
