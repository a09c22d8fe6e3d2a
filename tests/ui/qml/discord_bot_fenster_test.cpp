#include "ui/qml/discord_bot_fenster.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickItem>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>

#include "auf_x.h"
#include "gui_app.h"
#include "ui/qml/versteck_sicht.h"
#include "ui/shell/window.h"

namespace quorvel::ui_qml {
namespace {

TEST(DiscordBotFensterGroesse, DieBreiteBleibtDieHoeheFolgtDemSchirm) {
  struct Fall {
    double breite, hoehe;
    int frei;
    std::pair<int, int> soll;
  };
  const Fall faelle[] = {
      {960.0, 720.0, 1040, {960, 720}}, {960.0, 900.0, 824, {960, 824}}, {959.5, 700.5, 1000, {960, 700}},
      {960.5, 701.5, 1000, {960, 702}}, {0.4, 0.0, 500, {1, 1}},         {960.0, 720.0, 0, {960, 1}},
      {960.0, 720.0, -5, {960, 1}},
  };
  for (const auto& f : faelle) EXPECT_EQ(passende_groesse(f.breite, f.hoehe, f.frei), f.soll) << f.breite << " " << f.hoehe;
}

TEST(DiscordBotFensterGroesse, DieMitteLiegtImArbeitsbereich) {
  struct Fall {
    int b, h, x, y, fb, fh;
    QPoint soll;
  };
  const Fall faelle[] = {
      {960, 720, 0, 0, 1920, 1040, {480, 160}},
      {960, 720, -1280, 0, 1280, 984, {-1120, 132}},
      {960, 824, 0, 0, 1536, 824, {288, 0}},
      {960, 600, 100, 50, 800, 700, {100, 100}},  // narrower than the page: its left edge
  };
  for (const auto& f : faelle) EXPECT_EQ(mitte_in(f.b, f.h, f.x, f.y, f.fb, f.fh), f.soll) << f.x << " " << f.fb;
}

// A page of the window's contract in a QML folder of the test's own.
class DiscordBotFensterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::gui_app();
    ASSERT_TRUE(ordner.isValid());
    std::ofstream(ordner.filePath("Seite.qml").toStdString()) << R"(import QtQuick
Item {
  id: seite
  signal hideRequested
  signal minimizeRequested
  signal dragRequested
  property bool gezeigt: false
  property string titel: DiscordBotApp ? DiscordBotApp.objectName : ""
  implicitWidth: 960
  implicitHeight: 900
}
)";
    _set_qml_dir_for_tests(std::filesystem::path(ordner.path().toStdString()));
    app.setObjectName("bruecke");
  }
  void TearDown() override { _set_qml_dir_for_tests(std::nullopt); }

  QTemporaryDir ordner;
  QObject app;
  QObject backend;
};

TEST_F(DiscordBotFensterTest, EinGewoehnlichesRahmenlosesFensterDasBeimSchliessenNurVerschwindet) {
  DiscordBotFenster fenster(&app, &backend, nullptr, "Seite.qml");
  QSignalSpy versteckt(&fenster, &DiscordBotFenster::hidden);
  auto* sicht = fenster.view();
  ASSERT_NE(sicht, nullptr);
  EXPECT_EQ(sicht->flags(), Qt::Window | Qt::FramelessWindowHint);
  EXPECT_EQ(sicht->title(), "Quorvel Discord-Bot");
  EXPECT_EQ(sicht->size(), QSize(960, 900));
  EXPECT_FALSE(sicht->isVisible());
  EXPECT_EQ(fenster.root()->property("titel").toString(), "bruecke");

  EXPECT_FALSE(fenster.stehtAufSchirm(true));
  fenster.show();
  EXPECT_TRUE(sicht->isVisible());
  EXPECT_TRUE(fenster.root()->property("gezeigt").toBool());
  EXPECT_TRUE(steht_auf_schirm(sicht, true));
  // What the bridge asks through the meta-object before its toolbar toggle.
  bool steht = false;
  ASSERT_TRUE(QMetaObject::invokeMethod(&fenster, "stehtAufSchirm", Q_RETURN_ARG(bool, steht), Q_ARG(bool, true)));
  EXPECT_TRUE(steht);
  EXPECT_FALSE(fenster.stehtAufSchirm(false));
  QMetaObject::invokeMethod(fenster.root(), "hideRequested");
  EXPECT_FALSE(sicht->isVisible());
  EXPECT_FALSE(fenster.root()->property("gezeigt").toBool());
  EXPECT_EQ(versteckt.count(), 1);
  fenster.hide();
  EXPECT_EQ(versteckt.count(), 1);

  // The system's close hides the window once and leaves it in existence.
  fenster.show();
  EXPECT_FALSE(sicht->close());
  EXPECT_EQ(versteckt.count(), 2);
  EXPECT_FALSE(sicht->isVisible());
  fenster.show();
  EXPECT_TRUE(sicht->isVisible());
}

TEST_F(DiscordBotFensterTest, NachDemAbbauIstNichtsMehrZuZeigen) {
  DiscordBotFenster fenster(&app, &backend, nullptr, "Seite.qml");
  QSignalSpy versteckt(&fenster, &DiscordBotFenster::hidden);
  QPointer<VersteckSicht> sicht = fenster.view();
  fenster.show();
  fenster.shutdown();
  EXPECT_TRUE(fenster.closed());
  EXPECT_FALSE(fenster.stehtAufSchirm(true));
  EXPECT_EQ(fenster.root(), nullptr);
  EXPECT_FALSE(sicht->isVisible());
  fenster.show();
  fenster.hide();
  fenster.shutdown();
  EXPECT_FALSE(sicht->isVisible());
  EXPECT_EQ(versteckt.count(), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return sicht.isNull(); }, 30000));
}

TEST_F(DiscordBotFensterTest, EineFehlendeSeiteLaesstKeinFensterZurueck) {
  try {
    DiscordBotFenster fenster(&app, &backend, nullptr, "Fehlt.qml");
    FAIL() << "built without a page";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("discordbot_window_load_failed: ", 0), 0u) << e.what();
    EXPECT_NE(std::string(e.what()).find("Fehlt.qml"), std::string::npos);
  }
  for (auto* w : QGuiApplication::topLevelWindows()) EXPECT_FALSE(w->isVisible());
}

TEST_F(DiscordBotFensterTest, AufEinemEchtenSchirmPasstEsSichAnUndBleibtWoEsSteht) {
  if (!testing::auf_x_server(false, true)) return;
  DiscordBotFenster fenster(&app, &backend, nullptr, "Seite.qml");
  auto* sicht = fenster.view();
  fenster.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(sicht));
  const QRect frei = schirm_von(sicht)->availableGeometry();
  const auto [b, h] = passende_groesse(960, 900, frei.height());
  EXPECT_EQ(sicht->size(), QSize(b, h));
  EXPECT_LT(h, 900);  // the tests' screen is lower than the page
  const QPoint platz = mitte_in(b, h, frei.x(), frei.y(), frei.width(), frei.height());
  ASSERT_TRUE(QTest::qWaitFor([&] { return sicht->position() == platz; }, 30000)) << sicht->x() << "," << sicht->y();

  // A page that fits again gets its full height back, in the same place.
  fenster.hide();
  fenster.root()->setImplicitHeight(600);
  fenster.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(sicht));
  EXPECT_EQ(sicht->size(), QSize(960, 600));
  EXPECT_EQ(sicht->position(), platz);
}

}  // namespace
}  // namespace quorvel::ui_qml
