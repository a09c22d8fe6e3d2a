#include "recording_device.h"

#include <gtest/gtest.h>

#include <QLinearGradient>
#include <QPainter>

#include "widgets_app.h"

namespace quorvel::testing {
namespace {

TEST(RecordingDevice, LogsEachShapeWithThePaintersState) {
  widgets_app();
  RecordingDevice geraet(QSize(240, 120));
  QPainter p(&geraet);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(1, 2, 3, 40), 1.5));
  p.setBrush(QColor(10, 20, 30));
  p.drawRect(QRectF(14, 16, 196, 48));

  p.save();
  QLinearGradient verlauf(0, 0, 100, 0);
  verlauf.setColorAt(0.0, QColor(255, 0, 0, 14));
  verlauf.setColorAt(1.0, QColor(0, 0, 255, 8));
  p.setPen(Qt::NoPen);
  p.setBrush(verlauf);
  p.setOpacity(0.5);
  p.setCompositionMode(QPainter::CompositionMode_Plus);
  QPainterPath koerper;
  koerper.addRoundedRect(QRectF(4, 4, 100, 40), 16, 16);
  p.setClipPath(koerper);
  p.drawRoundedRect(QRectF(21.68, 69, 180.64, 3), 1.5, 1.5);
  p.restore();

  p.setFont(QFont("DejaVu Sans", 8));
  p.setPen(QColor(255, 255, 255, 170));
  p.translate(12, 0);
  p.drawText(QPointF(0, 100), "Hallo");
  p.drawEllipse(QPointF(5, 5), 2, 2);
  p.end();

  const auto& log = geraet.shapes();
  ASSERT_EQ(log.size(), 4u);

  const Shape& rechteck = log[0];
  EXPECT_EQ(rechteck.kind, Shape::Kind::Rect);
  EXPECT_EQ(rechteck.bounds, QRectF(14, 16, 196, 48));
  EXPECT_EQ(rechteck.brush.color(), QColor(10, 20, 30));
  EXPECT_EQ(rechteck.pen.color().alpha(), 40);
  EXPECT_EQ(rechteck.pen.widthF(), 1.5);
  EXPECT_TRUE(rechteck.antialiasing);
  EXPECT_FALSE(rechteck.clipped);
  EXPECT_EQ(rechteck.opacity, 1.0);

  const Shape& spur = log[1];
  EXPECT_EQ(spur.kind, Shape::Kind::Path);
  EXPECT_NEAR(spur.bounds.x(), 21.68, 1e-9);
  EXPECT_NEAR(spur.bounds.width(), 180.64, 1e-9);
  EXPECT_EQ(spur.bounds.y(), 69);
  EXPECT_EQ(spur.bounds.height(), 3);
  EXPECT_EQ(spur.pen.style(), Qt::NoPen);
  ASSERT_EQ(spur.brush.style(), Qt::LinearGradientPattern);
  const QGradientStops stops = spur.brush.gradient()->stops();
  ASSERT_EQ(stops.size(), 2);
  EXPECT_EQ(stops[0].second.alpha(), 14);
  EXPECT_EQ(stops[1].second.alpha(), 8);
  EXPECT_EQ(spur.opacity, 0.5);
  EXPECT_EQ(spur.mode, QPainter::CompositionMode_Plus);
  ASSERT_TRUE(spur.clipped);
  EXPECT_EQ(spur.clip.boundingRect(), QRectF(4, 4, 100, 40));

  const Shape& text = log[2];
  EXPECT_EQ(text.kind, Shape::Kind::Text);
  EXPECT_EQ(text.text, "Hallo");
  EXPECT_EQ(text.font.family(), "DejaVu Sans");
  EXPECT_EQ(text.pen.color(), QColor(255, 255, 255, 170));
  EXPECT_EQ(text.transform.map(text.bounds.topLeft()), QPointF(12, 100));
  EXPECT_EQ(text.mode, QPainter::CompositionMode_SourceOver);
  EXPECT_FALSE(text.clipped);

  EXPECT_EQ(log[3].kind, Shape::Kind::Ellipse);
  EXPECT_EQ(log[3].bounds, QRectF(3, 3, 4, 4));
}

TEST(RecordingDevice, ReportsItsSizeAndPixelRatio) {
  RecordingDevice geraet(QSize(224, 85), 2.0);
  EXPECT_EQ(geraet.width(), 224);
  EXPECT_EQ(geraet.height(), 85);
  EXPECT_EQ(geraet.devicePixelRatio(), 2.0);
}

}  // namespace
}  // namespace quorvel::testing
