#include "app/start/sitzungs_waechter.h"

#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QWidget>
#include <QWindow>

#include <thread>

#include "app_test_support.h"
#include "platform/session.h"

namespace quorvel::start {
namespace {

class WaechterTest : public testing::StartTest {};

TEST_F(WaechterTest, OnlyAReturnToTheSessionCounts) {
  for (std::uintptr_t code = 0; code < 12; ++code) {
    EXPECT_EQ(ist_rueckkehr(code), code == 1 || code == 3 || code == 8) << code;
  }
}

TEST_F(WaechterTest, AReturnSetsTheIconAgainFromTheFile) {
  auto& app = testing::widget_app();
  std::filesystem::create_directories(work());
  auto ico = (work() / "q.png").string();
  QImage(16, 16, QImage::Format_RGB32).save(QString::fromStdString(ico));
  Waechter waechter(app, ico);
  QApplication::setWindowIcon(QIcon());
  platform::MSG sperre{0, platform::WM_WTSSESSION_CHANGE, 7, 0};
  EXPECT_FALSE(waechter.nativeEventFilter("windows_generic_MSG", &sperre, nullptr));
  EXPECT_TRUE(QApplication::windowIcon().isNull());
  platform::MSG entsperrt{0, platform::WM_WTSSESSION_CHANGE, 8, 0};
  EXPECT_FALSE(waechter.nativeEventFilter("xcb_generic_event_t", &entsperrt, nullptr));
  EXPECT_TRUE(QApplication::windowIcon().isNull());
  EXPECT_FALSE(waechter.nativeEventFilter("windows_dispatcher_MSG", &entsperrt, nullptr));
  EXPECT_FALSE(QApplication::windowIcon().isNull());
  QApplication::setWindowIcon(QIcon());
}

// A change the desktop reports on another thread reaches the filter on the
// interface thread.
TEST_F(WaechterTest, AnUnlockTheDesktopReportsSetsTheIconAgain) {
  auto& app = testing::widget_app();
  std::filesystem::create_directories(work());
  auto ico = (work() / "q.png").string();
  QImage(16, 16, QImage::Format_RGB32).save(QString::fromStdString(ico));
  Waechter* waechter = ueberwache_sitzungswechsel(app, ico);
  ASSERT_NE(waechter, nullptr);
  QWindow hauptfenster;
  hauptfenster.show();
  waechter->anmelden(hauptfenster);
  for (std::uint32_t code : {platform::WTS_SESSION_LOCK, platform::WTS_SESSION_UNLOCK}) {
    QApplication::setWindowIcon(QIcon());
    std::thread([code] { platform::deliver_session_change(code); }).join();
    EXPECT_TRUE(QApplication::windowIcon().isNull()) << "delivered on the caller's thread";
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::windowIcon().isNull(), code == platform::WTS_SESSION_LOCK) << code;
  }
  platform::set_session_message_delivery(nullptr);
  app.removeNativeEventFilter(waechter);
  delete waechter;
  QApplication::setWindowIcon(QIcon());
}

// The splash may still stand when the watcher registers, and after an update
// the main window starts hidden; only the main window counts, once.
TEST_F(WaechterTest, RegistersTheMainWindowOnceItIsShown) {
  auto& app = testing::widget_app();
  for (bool frueh_gezeigt : {true, false}) {
    SCOPED_TRACE(frueh_gezeigt);
    Waechter waechter(app, "");
    QWidget splash;
    splash.show();
    QWindow hauptfenster;
    if (frueh_gezeigt) hauptfenster.show();
    auto vorher = platform::registered_session_windows().size();
    waechter.anmelden(hauptfenster);
    if (!frueh_gezeigt) {
      EXPECT_EQ(platform::registered_session_windows().size(), vorher);
      hauptfenster.show();
    }
    hauptfenster.hide();
    hauptfenster.show();
    auto angemeldet = platform::registered_session_windows();
    ASSERT_EQ(angemeldet.size(), vorher + 1);
    EXPECT_EQ(angemeldet.back(), static_cast<std::uintptr_t>(hauptfenster.winId()));
  }
}

}  // namespace
}  // namespace quorvel::start
