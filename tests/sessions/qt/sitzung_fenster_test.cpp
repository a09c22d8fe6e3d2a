// The recording window's bridge in a real window on an X server of the
// test's own: a page that binds every property, shows the chosen screen
// through the preview element and drives a recording with clicks, as the
// user would. Any QML warning fails the test.
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "auf_x.h"
#include "data_folders.h"
#include "gui_app.h"
#include "platform/x11/x11_desktop.h"
#include "qml_warnungen.h"
#include "sessions/qt/sitzung.h"
#include "sessions/screen/vorschau_qt/vorschau_element.h"
#include "sessions/steuerung/regeln.h"
#include "test_files.h"

namespace quorvel::ui_qml::sitzung_steuerung {
namespace {

namespace fs = std::filesystem;
using J = nlohmann::ordered_json;

// A recording that runs as long as it is told, a second per tick asked.
struct Stille final : Aufnahme {
  std::atomic<int> starts{0}, pausen{0}, stopps{0};
  std::atomic<double> dauer{0.0};
  void start() override { ++starts; }
  void pause() override { ++pausen; }
  void weiter() override {}
  J stop() override {
    ++stopps;
    return J::object();
  }
  std::optional<double> markiere() override { return dauer.load(); }
  fs::path ordner() const override { return {}; }
  std::string fehler() const override { return {}; }
  std::vector<double> marken() const override { return {}; }
  double dauer_s() const override { return dauer.load(); }
  std::string bild_stoerung() const override { return {}; }
  std::string zustand() const override { return "laeuft"; }
  std::map<std::string, double> pegel() override { return {{"mikro", 0.5}, {"desktop", 0.25}}; }
};

const char* const SEITE_QML = R"qml(
import QtQuick
import QtQuick.Window
import "file://QML_ORDNER"
Window {
  id: fenster
  width: 640; height: 480; visible: true; color: "#101218"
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
  BildschirmVorschau {
    objectName: "vorschau"
    x: 0; y: 0; width: 320; height: 200
    bildschirm: Sitzung.bildWahl
    aktiv: Sitzung.zustand === "bereit" || Sitzung.zustand === "fertig"
  }
  Column {
    x: 330; y: 0; spacing: 4
    Text { objectName: "zustand"; color: "white"; text: Sitzung.zustand }
    Text { objectName: "sekunden"; color: "white"; text: Sitzung.zeitSatz("dauer", Sitzung.sekunden) }
    Text { color: "white"; text: Sitzung.mikrofonName + " / " + Sitzung.ausgabeName + " / " + Sitzung.bildWahl }
    Text { color: "white"; text: Sitzung.speicherortKurz + " (" + Sitzung.speicherortArt + ")" }
    Text { objectName: "gespeichert"; color: "white"; text: Sitzung.datei }
    Repeater { model: Sitzung.bildschirme; Text { color: "white"; text: modelData.name } }
    Repeater { model: Sitzung.sitzungen; Text { color: "white"; text: modelData.ordner } }
    Rectangle {
      width: 200 * Sitzung.pegelMikro; height: 6; color: "#4EC9B0"; objectName: "pegel"
    }
  }
  Row {
    y: 420; x: 10; spacing: 10
    Rectangle { objectName: "los"; width: 90; height: 40; color: "#2D6CDF"
      MouseArea { anchors.fill: parent; onClicked: Sitzung.starten() } }
    Rectangle { objectName: "pause"; width: 90; height: 40; color: "#DFA22D"
      MouseArea { anchors.fill: parent; onClicked: Sitzung.zustand === "pause" ? Sitzung.weiter()
                                                                               : Sitzung.pausieren() } }
    Rectangle { objectName: "stopp"; width: 90; height: 40; color: "#DF2D4A"
      MouseArea { anchors.fill: parent; onClicked: Sitzung.stoppen() } }
    Rectangle { objectName: "liste"; width: 90; height: 40; color: "#6A6A6A"
      MouseArea { anchors.fill: parent; onClicked: Sitzung.listeLesen() } }
  }
  Component.onCompleted: {
    Sitzung.geraeteNeuLesen(); Sitzung.ausgaengeNeuLesen(); Sitzung.auffrischen(); Sitzung.vorhoeren(false)
    Sitzung.merkeReiter("aufnahme"); Sitzung.zeigeReiter("aufnahme"); Sitzung.nimmReiterWunsch()
    Sitzung.textVon(""); Sitzung.stellenVon("")
  }
}
)qml";

// Items declared in a Window belong to the window, not to its content item.
QQuickItem* finde(QQuickWindow* w, const QString& name) { return w ? w->findChild<QQuickItem*>(name) : nullptr; }

bool klicke(QQuickWindow* w, const QString& name) {
  QQuickItem* knopf = finde(w, name);
  if (!knopf) return false;
  const QPointF mitte = knopf->mapToScene(QPointF(knopf->width() / 2, knopf->height() / 2));
  QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, mitte.toPoint());
  return true;
}

class SitzungFenster : public testing::DataFolderTest {};

TEST_F(SitzungFenster, TheRecordingPageInARealWindowRecordsWithClicksWithoutAWarning) {
  if (!testing::auf_x_server()) return;
  testing::gui_app();
  ASSERT_TRUE(platform::x11::install_desktop());
  bildschirm_vorschau::registriere();
  std::optional<testing::QmlWarnungen> warnungen;
  warnungen.emplace();
  {
    std::map<std::string, J> cfg;
    std::mutex cfg_m;
    Hinterland h;
    h.cfg = [&](const std::string& k, const J& v) {
      std::lock_guard g(cfg_m);
      auto it = cfg.find(k);
      return it == cfg.end() ? v : it->second;
    };
    h.cfg_set = [&](const std::string& k, const J& v) {
      std::lock_guard g(cfg_m);
      cfg[k] = v;
    };
    h.tr = [](const std::string& k) { return k; };
    auto aufnahme = std::make_shared<Stille>();
    Optionen o;
    o.basis = work() / "sitzungen";
    o.owner = [] { return std::optional<std::string>("local"); };
    o.fabrik = [aufnahme](const StartWahl&) { return aufnahme; };
    o.speichern = [this](Aufnahme&, const std::string&) {
      const fs::path datei = work() / "Sitzung.wav";
      testing::write_file(datei, "RIFF");
      return datei;
    };
    o.geraete_quelle = [] { return std::vector<audio::Eingabegeraet>{}; };
    o.ausgaenge_quelle = [] { return std::vector<Ausgang>{{"a", "Lautsprecher", true}}; };
    o.kodierer_probe = [] { return std::string(); };
    o.vor_fabrik = [](std::function<void(std::span<const float>)>) -> std::shared_ptr<VorStrom> { return nullptr; };
    cfg[K_ORT] = (work() / "ablage").string();
    Sitzung s(h, nullptr, o);

    QQmlEngine engine;
    engine.setOutputWarningsToStandardError(false);
    QList<QQmlError> fehler;
    QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError>& w) { fehler += w; });
    engine.rootContext()->setContextProperty(QStringLiteral("Sitzung"), &s);
    QByteArray text(SEITE_QML);
    text.replace("QML_ORDNER", QUORVEL_TEST_SOURCE_ROOT "/qml");
    QQmlComponent c(&engine);
    c.setData(text, QUrl(QStringLiteral("file:///sitzung_fenster_test.qml")));
    std::unique_ptr<QQuickWindow> w(qobject_cast<QQuickWindow*>(c.create()));
    ASSERT_TRUE(w) << c.errorString().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    EXPECT_EQ(w->property("werte").toList().size(), 49);

    // The real screen of this X server chosen, and the preview shows it.
    const QVariantList schirme = s.property("bildschirme").toList();
    ASSERT_FALSE(schirme.isEmpty());
    const QString schirm = schirme[0].toMap()[QStringLiteral("name")].toString();
    ASSERT_FALSE(schirm.isEmpty()) << "no filming here: " << s.property("bildStoerung").toString().toStdString();
    s.setBild(schirm);
    ASSERT_EQ(s.property("bildWahl").toString(), schirm);
    QObject* vorschau = w->findChild<QObject*>(QStringLiteral("vorschau"));
    ASSERT_TRUE(vorschau);
    EXPECT_TRUE(QTest::qWaitFor([&] { return vorschau->property("hatBild").toBool(); }, 30000))
        << vorschau->property("status").toString().toStdString() << "/"
        << vorschau->property("grund").toString().toStdString();

    auto zustand = [&] { return finde(w.get(), QStringLiteral("zustand"))->property("text").toString(); };
    ASSERT_TRUE(klicke(w.get(), QStringLiteral("los")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return zustand() == QLatin1String("laeuft"); }, 30000))
        << zustand().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !vorschau->property("aktiv").toBool(); }, 30000))
        << "the preview rests while a recording runs";
    aufnahme->dauer = 3.0;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return finde(w.get(), QStringLiteral("pegel"))->width() > 0.0; }, 30000));
    ASSERT_TRUE(klicke(w.get(), QStringLiteral("pause")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return zustand() == QLatin1String("pause"); }, 30000));
    ASSERT_TRUE(klicke(w.get(), QStringLiteral("stopp")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return zustand() == QLatin1String("fertig"); }, 30000))
        << zustand().toStdString();
    EXPECT_EQ(aufnahme->starts, 1);
    EXPECT_EQ(aufnahme->pausen, 1);
    EXPECT_EQ(aufnahme->stopps, 1);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          return finde(w.get(), QStringLiteral("gespeichert"))->property("text").toString().endsWith(
              QLatin1String("Sitzung.wav"));
        },
        30000));
    ASSERT_TRUE(klicke(w.get(), QStringLiteral("liste")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return vorschau->property("aktiv").toBool(); }, 30000));
    for (const QQmlError& e : fehler) ADD_FAILURE() << e.toString().toStdString();
    w.reset();
  }
  EXPECT_EQ(warnungen->gefangen(), std::vector<std::string>{});
  warnungen.reset();
  platform::x11::remove_desktop();
}

}  // namespace
}  // namespace quorvel::ui_qml::sitzung_steuerung
