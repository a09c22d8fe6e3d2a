// The update overlay inside the program's own main window: found by the
// names the picture hand-over and its probes look for, driven by the
// bridge's update state, and handing over files the native starter takes,
// all without a QML warning.
#include <QEventLoop>
#include <QJSValue>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <filesystem>
#include <optional>

#include "data_folders.h"
#include "uebergabe_grenzen.h"
#include "ui/shell/update_uebergabe.h"
#include "window_fixture.h"

namespace quorvel::ui_qml::testfakes {
namespace {

namespace fs = std::filesystem;

QQuickItem* suchen(QQuickItem* wurzel, const QString& name) {
  if (!wurzel) return nullptr;
  if (wurzel->objectName() == name) return wurzel;
  for (QQuickItem* kind : wurzel->childItems()) {
    if (QQuickItem* treffer = suchen(kind, name)) return treffer;
  }
  return nullptr;
}

using UpdateOverlayFenster = WindowTest;

TEST_F(UpdateOverlayFenster, TheMainWindowCarriesTheOverlayTheHandOverLooksFor) {
  QmlWindow& w = baue();
  QQuickWindow* haupt = w.win();
  ASSERT_NE(haupt, nullptr);
  haupt->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(haupt));
  QQuickItem* o = suchen(haupt->contentItem(), "updateApplyOverlay");
  ASSERT_NE(o, nullptr);
  ASSERT_NE(suchen(haupt->contentItem(), "windowControl_close"), nullptr);
  QQuickItem* ring = suchen(o, "updateKreis");
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(o->property("sofort").metaType(), QMetaType::fromType<bool>());
  EXPECT_FALSE(o->property("imBild").toBool()) << "no update runs";
  EXPECT_FALSE(o->property("uebergabe").toBool());

  backend->update_laeuft = true;
  backend->update_phase = "download";
  backend->uhr_ms = 4242;
  Q_EMIT backend->updateChanged();
  EXPECT_TRUE(o->property("imBild").toBool());
  EXPECT_FALSE(o->property("uebergabe").toBool()) << "a download is no hand-over";
  EXPECT_TRUE(hat("updateOverlayShown"));
  // The ring runs while in view, stamped on the bridge's clock.
  EXPECT_TRUE(QTest::qWaitFor([&] { return o->property("kreisStempel").toDouble() == 4242; }));
  EXPECT_GT(o->property("kreisZeit").toDouble(), 0);
  o->setProperty("kreisZeit", 333.0);
  EXPECT_EQ(ring->property("zeit").toDouble(), 333.0);

  backend->update_phase = "install";
  Q_EMIT backend->updateChanged();
  EXPECT_TRUE(o->property("uebergabe").toBool());
  EXPECT_TRUE(QTest::qWaitFor([&] { return o->property("weg").toDouble() >= 0.999; }));
  QVariant daten;
  ASSERT_TRUE(QMetaObject::invokeMethod(o, "uebergabeDaten", Qt::DirectConnection, Q_RETURN_ARG(QVariant, daten)));
  const QVariantMap m = daten.value<QJSValue>().toVariant().toMap();
  for (const char* key : {"grund", "ringMitteX", "ringMitteY", "ringRadius", "ringZeit", "ringDaza", "satzX", "satzY",
                          "satzB", "satzH", "satzText", "satzNeustart", "satzPx", "satzFarbe"}) {
    EXPECT_TRUE(m.contains(key)) << key;
  }

  // What the main window hands over, the starter uses whole.
  const fs::path ordner = testing::fresh_directory("hauptfenster") / "auftrag";
  std::optional<std::optional<fs::path>> antwort;
  QEventLoop schleife;
  update_uebergabe::Optionen opt;
  opt.fertig = [&](const std::optional<fs::path>& p) {
    antwort = p;
    schleife.quit();
  };
  ASSERT_TRUE(update_uebergabe::schreiben(o, ordner, opt));
  if (!antwort) schleife.exec();
  ASSERT_TRUE(antwort && *antwort);
  const auto sicht = testing::starter_liest(**antwort);
  EXPECT_EQ(sicht.abgelehnt, "");
  for (const auto& v : sicht.verworfen) ADD_FAILURE() << "the starter drops " << v;
  EXPECT_EQ(sicht.paare.at("satz_text"), "<update.applying.install>");

  haupt->close();
  // Every warning fails but the legal mask's over the fake gate, which
  // lacks the real gate's properties (its own tests use the real one).
  for (const QQmlError& f : w.warnings()) {
    if (!f.url().fileName().startsWith("Rechtsmaske")) ADD_FAILURE() << f.toString().toStdString();
  }
}

}  // namespace
}  // namespace quorvel::ui_qml::testfakes
