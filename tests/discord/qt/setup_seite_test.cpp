#include <QEvent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "auf_x.h"
#include "data_folders.h"
#include "discord/qt/discord_setup.h"
#include "gui_app.h"
#include "qml_fenster.h"

// The set-up's face as the settings page sees it: the record it publishes
// while being built, and a page bound to all of it in a real window.
namespace quorvel::discord_einrichtung {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// A parent that connects to a child's record signal the moment the child is
// added, so it sees what the child's own constructor announces, which no
// connection made after construction can.
class Zuhoerer final : public QObject {
 public:
  int meldungen = 0;

 protected:
  bool verbunden = false;
  bool event(QEvent* e) override {
    if (e->type() == QEvent::ChildAdded && !verbunden) {
      verbunden = true;
      auto* kind = static_cast<QChildEvent*>(e)->child();
      QObject::connect(static_cast<DiscordSetup*>(kind), &DiscordSetup::snapshotChanged, this, [this] { ++meldungen; });
    }
    return QObject::event(e);
  }
};

SetupOptionen optionen(const fs::path& ordner, bool mit_profil) {
  SetupOptionen o;
  o.store_path = ordner / "discord_setup.json";
  o.context_id = "c0ffee";
  o.adapter.probe = [] { return Json{{"discordRunning", true}, {"discordInstalled", true}}; };
  o.adapter.open_discord = [] { return true; };
  if (mit_profil) o.adapter.install_hotkey = [](Fortschritt, bool) { return Json{{"hotkeyOwned", true}}; };
  return o;
}

TEST(DiscordSetupGesicht, AFreshServicePublishesItsWholeRecordOnceWhileBeingBuilt) {
  testing::qt_app<QCoreApplication>();
  const QVariantMap anfang = {
      {"step", 0},
      {"phase", "idle"},
      {"busy", false},
      {"micLevel", 0.0},
      {"discordRunning", false},
      {"discordInstalled", false},
      {"configured", false},
      {"micPassed", false},
      {"testPassed", false},
      {"verification", "none"},
      {"error", ""},
      {"canContinue", false},
      {"enabled", false},
      {"previewMode", false},
      {"keyCountdown", 0},
      {"keyTransferPending", false},
      {"keyStation", 0},
      {"keySent", false},
      {"phaseProgress", 0.0},
      {"discordOpened", false},
      {"profileSetup", false},
      {"profileVerified", false},
      {"hotkeyOwned", false},
      {"profileStep", ""},
      {"profileStepNr", 0},
  };
  ASSERT_EQ(anfang.size(), 25);
  for (const bool mit_profil : {false, true}) {
    Zuhoerer eltern;
    auto* d = new DiscordSetup(&eltern, optionen(testing::fresh_directory("gesicht"), mit_profil));
    EXPECT_EQ(eltern.meldungen, 1) << "profile route " << mit_profil;
    const QVariantMap stand = d->snapshot();
    EXPECT_EQ(stand.keys(), anfang.keys()) << "profile route " << mit_profil;
    for (auto it = anfang.begin(); it != anfang.end(); ++it) {
      const QVariant soll = it.key() == "profileSetup" ? QVariant(mit_profil) : it.value();
      // Compared as text so that an int 0 and a double 0.0 stay told apart.
      EXPECT_EQ(stand.value(it.key()).typeId() == QMetaType::Double, soll.typeId() == QMetaType::Double) << it.key().toStdString();
      EXPECT_EQ(stand.value(it.key()).toString(), soll.toString()) << it.key().toStdString();
    }
    EXPECT_FALSE(d->is_busy());
    EXPECT_FALSE(d->previewMode());
  }
}

// Every property, action and signal of the set-up, bound from QML in a real
// window on the tests' X server; the page answers the activation request
// itself, as the settings page's bridge does. Any QML warning fails.
TEST(DiscordSetupGesicht, APageBindsEveryPartOfTheFaceInARealWindow) {
  if (!testing::auf_x_server(false)) return;
  testing::gui_app();
  DiscordSetup setup(nullptr, optionen(testing::fresh_directory("seite"), true));
  QSignalSpy gemeldet(&setup, &DiscordSetup::snapshotChanged);
  QSignalSpy erbeten(&setup, &DiscordSetup::activationRequested);
  QSignalSpy geschlossen(&setup, &DiscordSetup::closed);

  QQmlEngine engine;
  QList<QQmlError> warnungen;
  QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError>& w) { warnungen += w; });
  engine.rootContext()->setContextProperty(QStringLiteral("Setup"), &setup);
  auto fenster = testing::qml_fenster(engine, R"(
import QtQuick 2.15
import QtQuick.Window 2.15
Window {
  id: seite
  width: 480; height: 320; visible: true
  readonly property var schluessel: ["step", "phase", "busy", "micLevel", "discordRunning", "discordInstalled",
    "configured", "micPassed", "testPassed", "verification", "error", "canContinue", "enabled", "previewMode",
    "keyCountdown", "keyTransferPending", "keyStation", "keySent", "phaseProgress", "discordOpened",
    "profileSetup", "profileVerified", "hotkeyOwned", "profileStep", "profileStepNr"]
  property var stand: Setup.snapshot
  property var fehlend: schluessel.filter(k => stand[k] === undefined)
  property bool beschaeftigt: Setup.busy
  property bool vorschau: Setup.previewMode
  property string phase: stand.phase
  property bool eingeschaltet: stand.enabled
  property int meldungen: 0
  property int anfragen: 0
  property int schluesse: 0
  property bool beschaeftigtBeiAnfrage: false
  function weiter(aktion) { Setup.dispatch(aktion) }
  Connections {
    target: Setup
    function onSnapshotChanged() { seite.meldungen += 1 }
    function onActivationRequested() {
      seite.anfragen += 1
      seite.beschaeftigtBeiAnfrage = Setup.busy
      Setup.activation_result(true)
    }
    function onClosed() { seite.schluesse += 1 }
  }
  Column {
    Text { text: "Schritt " + (seite.stand.step + 1) + " / 5: " + seite.stand.phase }
    Rectangle { width: 200 * seite.stand.micLevel; height: 8; color: "seagreen" }
    Rectangle { width: 200 * seite.stand.phaseProgress; height: 8; color: "steelblue" }
    Text { text: seite.stand.keyCountdown + " " + seite.stand.keyStation + " " + seite.stand.profileStep
                 + " " + seite.stand.profileStepNr + " " + seite.stand.error }
    Text { visible: seite.stand.canContinue && !seite.beschaeftigt && !seite.vorschau; text: "Weiter" }
  }
}
)");
  ASSERT_TRUE(fenster);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(fenster.get()));
  EXPECT_EQ(fenster->property("fehlend").toStringList(), QStringList());
  EXPECT_FALSE(fenster->property("vorschau").toBool());
  EXPECT_EQ(fenster->property("phase").toString(), "idle");

  // A manual proof at the last step; the page asks to switch muting on.
  setup._update({{"step", 4}, {"keySent", true}, {"configured", true}, {"testPassed", true}, {"verification", "manual"}});
  EXPECT_TRUE(setup.snapshot().value("canContinue").toBool());
  gemeldet.clear();
  QMetaObject::invokeMethod(fenster.get(), "weiter", Q_ARG(QVariant, QStringLiteral("enable")));
  EXPECT_EQ(erbeten.count(), 1);
  EXPECT_EQ(fenster->property("anfragen").toInt(), 1);
  EXPECT_TRUE(fenster->property("beschaeftigtBeiAnfrage").toBool()) << "busy while the request is out";
  EXPECT_EQ(geschlossen.count(), 1);
  EXPECT_EQ(fenster->property("schluesse").toInt(), 1);
  EXPECT_EQ(gemeldet.count(), 2) << "once for the request, once for its answer";
  EXPECT_EQ(fenster->property("phase").toString(), "success");
  EXPECT_TRUE(fenster->property("eingeschaltet").toBool());
  EXPECT_FALSE(fenster->property("beschaeftigt").toBool());

  // An answer nobody asked for changes nothing, in C++ or on the page.
  const int meldungen = fenster->property("meldungen").toInt();
  setup.activation_result(false);
  EXPECT_EQ(fenster->property("meldungen").toInt(), meldungen);
  EXPECT_EQ(fenster->property("phase").toString(), "success");
  QTest::qWait(0);
  for (const auto& w : warnungen) ADD_FAILURE() << w.toString().toStdString();
}

}  // namespace
}  // namespace quorvel::discord_einrichtung
