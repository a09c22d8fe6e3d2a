#include "platform/clipboard_mime.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <memory>

#include "gui_app.h"
#include "platform/qt/qt_text_clipboard.h"

namespace quorvel::platform::qt {
namespace {

TEST(QtClipboardMime, HandsTheWholeContentBackByteForByte) {
  quorvel::testing::gui_app();
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
    GTEST_SKIP() << "runs only on the offscreen platform, whose clipboard lives in this process";
  }
  auto clipboard = make_text_clipboard();
  auto* mime = dynamic_cast<ClipboardMime*>(clipboard.get());
  ASSERT_TRUE(mime);
  const QByteArray png("\x89PNG\r\n\x1a\n\0\0\xff", 11);
  auto* bild = new QMimeData;
  bild->setData("image/png", png);
  bild->setData("text/plain", "Titel \xc3\xa4");
  QGuiApplication::clipboard()->setMimeData(bild);
  const auto vorher = mime->read_all();
  ASSERT_TRUE(vorher.ok()) << vorher.error_text;
  if (vorher.value.empty()) GTEST_SKIP() << "the offscreen platform offers no working clipboard here";

  ASSERT_TRUE(clipboard->write_text("das Diktat").value);
  ASSERT_TRUE(mime->write_all(vorher.value).value);
  const auto nachher = mime->read_all();
  ASSERT_TRUE(nachher.ok());
  EXPECT_EQ(nachher.value, vorher.value);
  EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data("image/png"), png);

  ASSERT_TRUE(mime->write_all({}).value);
  const auto leer = mime->read_all();
  EXPECT_TRUE(!leer.ok() || leer.value.empty()) << "an empty list empties the clipboard";
}

}  // namespace
}  // namespace quorvel::platform::qt
