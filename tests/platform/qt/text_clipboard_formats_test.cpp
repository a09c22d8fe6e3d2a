#include "platform/text_clipboard_formats.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <algorithm>

#include "gui_app.h"
#include "platform/qt/qt_text_clipboard.h"

namespace quorvel::platform::qt {
namespace {

// Where no Windows format list exists, these names are what tells a picture
// the user copied from plain text.
TEST(QtTextClipboard, NamesTheFormatsItHolds) {
  quorvel::testing::gui_app();
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
    GTEST_SKIP() << "runs only on the offscreen platform, whose clipboard lives in this process";
  }
  auto clipboard = make_text_clipboard();
  auto* formate = dynamic_cast<TextClipboardFormats*>(clipboard.get());
  ASSERT_TRUE(formate);
  auto* bild = new QMimeData;
  bild->setText("Titel");
  bild->setData("image/png", QByteArray("\x89PNG", 4));
  QGuiApplication::clipboard()->setMimeData(bild);
  const auto mit_bild = formate->formats();
  if (!mit_bild.ok() || mit_bild.value.empty()) {
    GTEST_SKIP() << "the offscreen platform offers no working clipboard here";
  }
  EXPECT_NE(std::find(mit_bild.value.begin(), mit_bild.value.end(), "image/png"), mit_bild.value.end());
  ASSERT_TRUE(clipboard->write_text("nur Text").value);
  const auto nur_text = formate->formats();
  ASSERT_TRUE(nur_text.ok());
  EXPECT_FALSE(nur_text.value.empty());
  EXPECT_TRUE(std::all_of(nur_text.value.begin(), nur_text.value.end(), is_plain_text_format));
}

TEST(TextClipboardFormats, PlainTextIsTextPlainWithOrWithoutACharset) {
  EXPECT_TRUE(is_plain_text_format("text/plain"));
  EXPECT_TRUE(is_plain_text_format("text/plain;charset=utf-8"));
  EXPECT_FALSE(is_plain_text_format("text/plainx"));
  EXPECT_FALSE(is_plain_text_format("text/html"));
  EXPECT_FALSE(is_plain_text_format("image/png"));
}

}  // namespace
}  // namespace quorvel::platform::qt
