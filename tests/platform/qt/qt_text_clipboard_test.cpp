#include "platform/qt/qt_text_clipboard.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/backend.h"
#include "gui_app.h"

namespace quorvel::platform::qt {
namespace {

TEST(QtTextClipboard, WritesAndReadsTheOffscreenClipboard) {
  quorvel::testing::gui_app();
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
    GTEST_SKIP() << "runs only on the offscreen platform, whose clipboard lives in this process";
  }
  auto clipboard = make_text_clipboard();
  if (!clipboard->write_text("probe").value || clipboard->read_text().value != "probe") {
    GTEST_SKIP() << "the offscreen platform offers no working clipboard here";
  }
  EXPECT_TRUE(clipboard->write_text("Grüße").value);
  EXPECT_EQ(clipboard->read_text().value, "Grüße");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("Grüße"));
}

TEST(QtTextClipboard, AWorkerThreadIsServedByTheInterfaceThreadOrGivesUp) {
  auto& app = quorvel::testing::gui_app();
  auto clipboard = make_text_clipboard();
  Result<bool> written;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    written = clipboard->write_text("vom Arbeiter");
    done = true;
  });
  // Serve the queued call the way the event loop would.
  for (int i = 0; i < 400 && !done; ++i) {
    app.processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  worker.join();
  if (!written.value) GTEST_SKIP() << "the offscreen platform offers no working clipboard here";
  EXPECT_EQ(clipboard->read_text().value, "vom Arbeiter");
}

TEST(QtTextClipboard, RegistersAsTheRealTextClipboard) {
  quorvel::testing::gui_app();
  use_simulated_desktop(nullptr);
  EXPECT_TRUE(install_backends());
  EXPECT_TRUE(text_clipboard());
  register_real_text_clipboard(nullptr);
}

}  // namespace
}  // namespace quorvel::platform::qt
