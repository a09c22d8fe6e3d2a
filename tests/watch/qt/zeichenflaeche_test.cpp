#include "watch/qt/zeichenflaeche.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "widgets_app.h"

namespace quorvel::zeichenflaeche {
namespace {

TEST(Zeichenflaeche, OnlyADeviceWithAreaCanBePaintedOn) {
  quorvel::testing::widgets_app();
  EXPECT_FALSE(malbar(nullptr));
  QImage leer;
  EXPECT_FALSE(malbar(&leer));
  QPixmap leere_pixmap;
  EXPECT_FALSE(malbar(&leere_pixmap));
  QImage schmal(0, 10, QImage::Format_ARGB32);
  QImage flach(10, 0, QImage::Format_ARGB32);
  QImage punkt(1, 1, QImage::Format_ARGB32);
  EXPECT_FALSE(malbar(&schmal));
  EXPECT_FALSE(malbar(&flach));
  EXPECT_TRUE(malbar(&punkt));
  QPixmap bild(4, 4);
  EXPECT_TRUE(malbar(&bild));
  QWidget fenster;
  fenster.resize(200, 40);
  EXPECT_TRUE(malbar(&fenster));
  fenster.resize(0, 40);
  EXPECT_FALSE(malbar(&fenster));
}

}  // namespace
}  // namespace quorvel::zeichenflaeche
