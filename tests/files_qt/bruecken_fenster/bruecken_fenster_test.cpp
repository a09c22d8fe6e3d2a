#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <vector>

#include "auf_x.h"
#include "core/wav.h"
#include "data_folders.h"
#include "files/abschrift/ansicht/abschrift_ansicht.h"
#include "gui_app.h"
#include "qml_fenster.h"
#include "sessions/qt/sitzung_bibliothek_steuerung.h"
#include "sessions/qt/sitzung_ki_steuerung.h"

namespace quorvel::ui_qml {
namespace {

namespace fs = std::filesystem;

// The library, transcript and summary bridges bound in one real window, a
// card's 48 waveform bars and its preview picture included, as the pages
// will bind them; any QML warning fails.
TEST(DreiBrueckenFenster, EveryBindingShowsInARealWindow) {
  if (!testing::auf_x_server(false)) return;
  testing::gui_app();
  const auto wurzel = testing::fresh_directory("fenster");
  const fs::path basis = wurzel / "sitzungen";
  const fs::path o = basis / "a";
  fs::create_directories(o / "erkennung");
  std::vector<float> ton(16000);
  for (std::size_t i = 0; i < ton.size(); ++i) ton[i] = 0.5f * std::sin(static_cast<float>(i) * 0.05f) * (i / 16000.0f);
  const fs::path wav = wurzel / "a.wav";
  std::ofstream(wav, std::ios::binary) << wav::pcm16(ton, 16000);
  std::ofstream(o / "sitzung.json") << R"({"zustand": "aufgenommen", "datei": ")" + wav.string() +
                                         R"(", "begonnen": "2026-01-02T10:00:00+00:00", "dauer_s": 1.0})";
  std::ofstream(o / "erkennung" / "ergebnis.json")
      << R"({"saetze": [{"spur": "mikro", "start_s": 0.1, "ende_s": 0.9, "text": "Hallo"}]})";

  sitzung_bibliothek_steuerung::Optionen bo;
  bo.basis = basis;
  bo.bei_ende = false;
  bo.owner = [] { return std::optional<std::string>("local"); };
  sitzung_bibliothek_steuerung::SitzungBibliothek bibliothek(nullptr, bo);
  sitzung_ki_steuerung::Optionen ko;
  ko.basis = basis;
  sitzung_ki_steuerung::SitzungKi ki(nullptr, ko);
  abschrift_ansicht::Optionen ao;
  ao.basis = basis;
  ao.besitzer = "local";
  abschrift_ansicht::AbschriftAnsicht abschrift(nullptr, ao);

  QQmlEngine engine;
  QList<QQmlError> warnungen;
  QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError>& w) { warnungen += w; });
  engine.rootContext()->setContextProperty(QStringLiteral("SitzungBibliothek"), &bibliothek);
  engine.rootContext()->setContextProperty(QStringLiteral("SitzungKi"), &ki);
  engine.rootContext()->setContextProperty(QStringLiteral("AbschriftAnsicht"), &abschrift);
  QSignalSpy fertig(&bibliothek, &sitzung_bibliothek_steuerung::SitzungBibliothek::vorschauFertig);
  bibliothek.aktualisieren();
  for (int i = 0; i < 300 && fertig.isEmpty(); ++i) fertig.wait(100);
  ASSERT_FALSE(fertig.isEmpty());

  auto fenster = testing::qml_fenster(engine, R"(
import QtQuick 2.15
import QtQuick.Window 2.15
Window {
  width: 480; height: 320; visible: true
  property var karte: SitzungBibliothek.eintraege.length ? SitzungBibliothek.eintraege[0] : ({})
  property var werte: [SitzungBibliothek.anzahl, SitzungBibliothek.gesamtDauerS, SitzungBibliothek.laedt,
    SitzungBibliothek.fehlerText, SitzungBibliothek.rueckgaengigKennung, SitzungBibliothek.rueckgaengigTitel,
    SitzungBibliothek.rueckgaengigBisMs, SitzungBibliothek.rueckgaengigFristS, SitzungKi.verfuegbar, SitzungKi.laeuft,
    AbschriftAnsicht.exportLaeuft, AbschriftAnsicht.exportDatei, AbschriftAnsicht.exportFehler,
    AbschriftAnsicht.formate, AbschriftAnsicht.sprungKennung]
  property int saetze: karte.ordner ? AbschriftAnsicht.saetzeVon(karte.ordner).length : 0
  property string zustand: karte.ordner ? SitzungKi.zustandVon(karte.ordner) : ""
  Row {
    objectName: "balken"
    Repeater {
      model: karte.wellen || []
      Rectangle { width: 4; height: 2 + modelData * 40; color: "steelblue" }
    }
  }
  Image { source: karte.vorschauUrl || ""; width: 64; height: 36; y: 60 }
  Text { y: 100; text: (karte.titel || "") + " " + (karte.dauer_s || 0) }
}
)");
  ASSERT_TRUE(fenster);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(fenster.get()));
  auto* balken = fenster->findChild<QQuickItem*>("balken");
  ASSERT_NE(balken, nullptr);
  EXPECT_EQ(balken->childItems().size(), 49);  // 48 bars and the Repeater
  EXPECT_EQ(fenster->property("saetze").toInt(), 1);
  EXPECT_EQ(fenster->property("zustand").toString(), "leer");
  for (const auto& w : warnungen) ADD_FAILURE() << w.toString().toStdString();
}

}  // namespace
}  // namespace quorvel::ui_qml
