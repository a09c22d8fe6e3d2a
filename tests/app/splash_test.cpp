#include "app/start/splash.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QImageWriter>

#include <fstream>

#include "app/start/vorschaltmeldung.h"
#include "app_test_support.h"

namespace quorvel::start {
namespace {

using testing::StartTest;

class SplashTest : public StartTest {
 protected:
  void SetUp() override {
    StartTest::SetUp();
    testing::widget_app();
  }
};

TEST_F(SplashTest, BarGeometryFollowsTheWindowSize) {
  auto b = Splash::balken(600, 500, 0.0);
  EXPECT_EQ(b.m, 120);
  EXPECT_EQ(b.bw, 360);
  EXPECT_EQ(b.by, 460);
  EXPECT_EQ(b.spur, QRect(118, 458, 364, 10));
  EXPECT_FALSE(b.gefuellt);
  auto fallback = Splash::balken(480, 420, 0.5);
  EXPECT_EQ(fallback.spur, QRect(94, 384, 292, 10));
  EXPECT_EQ(fallback.fuellung, QRect(96, 386, 144, 6));
  auto winzig = Splash::balken(480, 420, 0.001);
  EXPECT_TRUE(winzig.gefuellt);
  EXPECT_EQ(winzig.fuellung.width(), 0);
}

TEST_F(SplashTest, ProgressIsClampedAndMayGoBack) {
  Splash splash(work() / "fehlt.gif");
  splash.set_progress(1.7);
  EXPECT_EQ(splash.progress(), 1.0);
  splash.set_progress(-0.5);
  EXPECT_EQ(splash.progress(), 0.0);
}

TEST_F(SplashTest, APictureThatIsNoPictureGivesTheFallbackWindow) {
  std::filesystem::create_directories(work());
  std::ofstream(work() / "kaputt.gif") << "kein Bild";
  Splash* splash = start_splash(testing::widget_app(), work() / "kaputt.gif");
  ASSERT_NE(splash, nullptr);
  EXPECT_EQ(splash->size(), QSize(480, 420));
  EXPECT_EQ(splash->objectName(), "quorvelStartSplash");
  close_splash(splash);
  EXPECT_FALSE(splash->isVisible());
}

TEST_F(SplashTest, TheFirstFrameSetsTheWindowSize) {
  std::filesystem::create_directories(work());
  QImage bild(600, 500, QImage::Format_RGB32);
  bild.fill(Qt::black);
  ASSERT_TRUE(bild.save(QString::fromStdString((work() / "bild.gif").string()), "GIF") ||
              bild.save(QString::fromStdString((work() / "bild.gif").string()), "PNG"));
  Splash* splash = start_splash(testing::widget_app(), work() / "bild.gif");
  ASSERT_NE(splash, nullptr);
  EXPECT_EQ(splash->size(), QSize(600, 500));
  // Painted before the start goes on without an event loop.
  EXPECT_TRUE(splash->gemalt());
  close_splash(splash, true);
}

TEST_F(SplashTest, NoPictureNoSplash) {
  EXPECT_EQ(start_splash(testing::widget_app(), work() / "fehlt.gif"), nullptr);
}

TEST_F(SplashTest, AHoldKeepsTheAnimationRunning) {
  Splash* splash = start_splash(testing::widget_app(), splash_bild());
  ASSERT_NE(splash, nullptr);
  QElapsedTimer uhr;
  uhr.start();
  splash_step(testing::widget_app(), splash, 0.1, 120);
  EXPECT_GE(uhr.elapsed(), 120);
  EXPECT_DOUBLE_EQ(splash->progress(), 0.1);
  uhr.restart();
  splash_step(testing::widget_app(), splash, 0.2, -5);
  EXPECT_LT(uhr.elapsed(), 100);
  close_splash(splash);
}

}  // namespace
}  // namespace quorvel::start
