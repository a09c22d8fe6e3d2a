#include "ui/shell/vorbau.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <filesystem>
#include <fstream>

#include "gui_app.h"

namespace fs = std::filesystem;

namespace quorvel::ui_qml::vorbau {
namespace {

class VorbauTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::gui_app();
    ordner = fs::temp_directory_path() / ("vorbau_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(ordner);
    std::ofstream(ordner / "Gut.qml") << "import QtQuick\nItem {\n  property int breite: 7\n"
                                         "  Repeater { model: 20; Rectangle { width: 3; height: 3 } }\n}\n";
    std::ofstream(ordner / "Kaputt.qml") << "import QtQuick\nItem { breite: \n";
    ansicht = std::make_unique<QQuickView>();
    ansicht->resize(200, 100);
  }
  void TearDown() override {
    ansicht.reset();
    fs::remove_all(ordner);
  }
  QUrl url(const char* name) { return QUrl::fromLocalFile(QString::fromStdString((ordner / name).string())); }

  fs::path ordner;
  std::unique_ptr<QQuickView> ansicht;
};

TEST_F(VorbauTest, ASlicedBuildEndsOnceWithTheRootInTheView) {
  Vorbau bau(ansicht.get(), url("Gut.qml"));
  QSignalSpy fertig(&bau, &Vorbau::fertig);
  EXPECT_FALSE(bau.laeuft());
  bau.starte();
  EXPECT_TRUE(bau.laeuft());
  ASSERT_TRUE(fertig.wait(20000));
  EXPECT_FALSE(bau.laeuft());
  EXPECT_EQ(bau.wurzel(), ansicht->rootObject());
  EXPECT_NE(bau.wurzel(), nullptr);
  EXPECT_TRUE(bau.fehler().isEmpty());
  bau.starte();
  bau.vollende();
  bau.abbrechen();
  EXPECT_EQ(fertig.count(), 1);
}

TEST_F(VorbauTest, FinishingAtOnceWithAndWithoutAStartedCompile) {
  for (bool erst_starten : {false, true}) {
    QQuickView sicht;
    Vorbau bau(&sicht, url("Gut.qml"), QVariantMap{{"breite", 321}});
    QSignalSpy fertig(&bau, &Vorbau::fertig);
    if (erst_starten) bau.starte();
    bau.vollende();
    ASSERT_EQ(fertig.count(), 1) << erst_starten;
    ASSERT_NE(bau.wurzel(), nullptr);
    EXPECT_EQ(bau.wurzel()->property("breite").toInt(), 321);
    EXPECT_EQ(sicht.rootObject(), bau.wurzel());
  }
}

TEST_F(VorbauTest, ABrokenFileEndsWithoutRootAndWithQtsReason) {
  Vorbau bau(ansicht.get(), url("Kaputt.qml"));
  QSignalSpy fertig(&bau, &Vorbau::fertig);
  bau.starte();
  ASSERT_TRUE(fertig.wait(20000));
  EXPECT_EQ(bau.wurzel(), nullptr);
  EXPECT_FALSE(bau.fehler().isEmpty());
  EXPECT_EQ(fertig.count(), 1);
}

TEST_F(VorbauTest, ACancelledBuildNeverReportsAndBuildsNothingMore) {
  Vorbau bau(ansicht.get(), url("Gut.qml"));
  QSignalSpy fertig(&bau, &Vorbau::fertig);
  bau.starte();
  bau.abbrechen();
  EXPECT_FALSE(bau.laeuft());
  bau.vollende();
  bau.starte();
  EXPECT_EQ(fertig.count(), 0);
  EXPECT_EQ(ansicht->rootObject(), nullptr);
}

TEST_F(VorbauTest, AViewTornDownMidBuildEndsItAsGone) {
  Vorbau bau(ansicht.get(), url("Gut.qml"));
  QSignalSpy fertig(&bau, &Vorbau::fertig);
  bau.starte();
  ansicht.reset();
  ASSERT_TRUE(fertig.wait(20000));
  EXPECT_EQ(bau.fehler(), "abgebaut");
  EXPECT_EQ(bau.wurzel(), nullptr);
  EXPECT_EQ(fertig.count(), 1);
}

class AnzeichnenTest : public VorbauTest {
 protected:
  void SetUp() override {
    VorbauTest::SetUp();
    Vorbau bau(ansicht.get(), url("Gut.qml"));
    bau.vollende();
    ansicht->setPosition(40, 50);
  }
  void erwarte_wie_vorher(Qt::WindowFlags flags) {
    EXPECT_FALSE(ansicht->isVisible());
    EXPECT_EQ(ansicht->flags(), flags);
    EXPECT_EQ(ansicht->position(), QPoint(40, 50));
    EXPECT_EQ(ansicht->opacity(), 1.0);
  }
};

TEST_F(AnzeichnenTest, PaintsOnceInvisiblyAndRestoresTheWindow) {
  const Qt::WindowFlags flags = ansicht->flags();
  Anzeichnen watch(ansicht.get());
  QSignalSpy fertig(&watch, &Anzeichnen::fertig);
  ASSERT_TRUE(watch.starte());
  EXPECT_TRUE(ansicht->isVisible());
  EXPECT_EQ(ansicht->opacity(), 0.0);
  EXPECT_TRUE(ansicht->flags().testFlag(Qt::WindowTransparentForInput));
  EXPECT_LE(ansicht->position().x(), _DRAUSSEN_GRENZE);
  EXPECT_TRUE(watch.starte());  // running: true, nothing changes
  ASSERT_TRUE(fertig.wait(20000));
  EXPECT_GE(watch.bilder(), 1);
  EXPECT_LE(watch.bilder(), _ANZEICHNEN_BILDER);
  erwarte_wie_vorher(flags);
  watch.beende();
  EXPECT_EQ(fertig.count(), 1);
}

TEST_F(AnzeichnenTest, AVisibleWindowIsLeftAlone) {
  ansicht->show();
  Anzeichnen watch(ansicht.get());
  QSignalSpy fertig(&watch, &Anzeichnen::fertig);
  EXPECT_FALSE(watch.starte());
  EXPECT_EQ(ansicht->opacity(), 1.0);
  EXPECT_EQ(ansicht->position(), QPoint(40, 50));
  EXPECT_EQ(fertig.count(), 0);
}

TEST_F(AnzeichnenTest, ACheckThatNeverStandsEndsAtTheLimitWithoutFrames) {
  const Qt::WindowFlags flags = ansicht->flags();
  Anzeichnen watch(ansicht.get(), nullptr, {.warte_auf = [] { return false; }, .hoechstens_ms = 30});
  QSignalSpy fertig(&watch, &Anzeichnen::fertig);
  ASSERT_TRUE(watch.starte());
  ASSERT_TRUE(fertig.wait(20000));
  EXPECT_EQ(watch.bilder(), 0);
  erwarte_wie_vorher(flags);
}

TEST_F(AnzeichnenTest, EndingEarlyReportsOnce) {
  Anzeichnen watch(ansicht.get());
  QSignalSpy fertig(&watch, &Anzeichnen::fertig);
  ASSERT_TRUE(watch.starte());
  watch.beende();
  watch.beende();
  EXPECT_EQ(fertig.count(), 1);
  EXPECT_EQ(watch.bilder(), 0);
  EXPECT_FALSE(ansicht->isVisible());
}

TEST_F(AnzeichnenTest, TheLimitIsAtLeastOneMillisecond) {
  struct Fall {
    std::optional<int> gegeben;
    int grenze;
  };
  for (const Fall& f : {Fall{std::nullopt, 600}, Fall{0, 1}, Fall{-5, 1}, Fall{1500, 1500}}) {
    Anzeichnen watch(ansicht.get(), nullptr, {.warte_auf = nullptr, .hoechstens_ms = f.gegeben});
    EXPECT_EQ(watch.grenze_ms(), f.grenze);
  }
}

}  // namespace
}  // namespace quorvel::ui_qml::vorbau
