#pragma once

#include <QBrush>
#include <QFont>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QSize>
#include <QString>
#include <QTransform>

#include <memory>
#include <vector>

// A paint device that draws nothing and logs every shape a QPainter hands
// it, with the painter's state at that moment, so painting code is checked
// against exact numbers instead of golden pictures.
namespace quorvel::testing {

struct Shape {
  enum class Kind { Rect, Line, Ellipse, Path, Polygon, Point, Text, Image };
  Kind kind = Kind::Path;
  // The geometry in the painter's own coordinates (before `transform`).
  QPainterPath path;
  QRectF bounds;  // of `path`; for text the baseline point's empty rect
  QPen pen;
  QBrush brush;  // colour, or a gradient with its stops
  double opacity = 1.0;
  QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
  bool antialiasing = false;
  bool clipped = false;
  QPainterPath clip;  // in the painter's coordinates, when clipped
  QTransform transform;
  QString text;
  QFont font;
};

class RecordingDevice : public QPaintDevice {
 public:
  explicit RecordingDevice(QSize size = QSize(240, 120), double device_pixel_ratio = 1.0);
  ~RecordingDevice() override;

  QPaintEngine* paintEngine() const override;
  const std::vector<Shape>& shapes() const { return shapes_; }
  void clear() { shapes_.clear(); }

 protected:
  int metric(PaintDeviceMetric metric) const override;

 private:
  friend class RecordingEngine;
  QSize size_;
  double ratio_;
  std::vector<Shape> shapes_;
  std::unique_ptr<QPaintEngine> engine_;
};

}  // namespace quorvel::testing
