#include "recording_device.h"

#include <QPolygonF>
#include <QTextItem>

namespace quorvel::testing {

class RecordingEngine final : public QPaintEngine {
 public:
  explicit RecordingEngine(RecordingDevice& device) : QPaintEngine(QPaintEngine::AllFeatures), device_(device) {}

  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState&) override {}
  Type type() const override { return QPaintEngine::User; }

  void drawRects(const QRectF* rects, int count) override {
    for (int i = 0; i < count; ++i) {
      QPainterPath p;
      p.addRect(rects[i]);
      log(Shape::Kind::Rect, p);
    }
  }
  void drawRects(const QRect* rects, int count) override {
    for (int i = 0; i < count; ++i) {
      QRectF r(rects[i]);
      drawRects(&r, 1);
    }
  }
  void drawLines(const QLineF* lines, int count) override {
    for (int i = 0; i < count; ++i) {
      QPainterPath p(lines[i].p1());
      p.lineTo(lines[i].p2());
      log(Shape::Kind::Line, p);
    }
  }
  void drawLines(const QLine* lines, int count) override {
    for (int i = 0; i < count; ++i) {
      QLineF l(lines[i]);
      drawLines(&l, 1);
    }
  }
  void drawEllipse(const QRectF& r) override {
    QPainterPath p;
    p.addEllipse(r);
    log(Shape::Kind::Ellipse, p);
  }
  void drawEllipse(const QRect& r) override { drawEllipse(QRectF(r)); }
  void drawPath(const QPainterPath& path) override { log(Shape::Kind::Path, path); }
  void drawPoints(const QPointF* points, int count) override {
    for (int i = 0; i < count; ++i) {
      QPainterPath p(points[i]);
      log(Shape::Kind::Point, p);
    }
  }
  void drawPoints(const QPoint* points, int count) override {
    for (int i = 0; i < count; ++i) {
      QPointF q(points[i]);
      drawPoints(&q, 1);
    }
  }
  void drawPolygon(const QPointF* points, int count, PolygonDrawMode) override {
    QPainterPath p;
    p.addPolygon(QPolygonF(QList<QPointF>(points, points + count)));
    log(Shape::Kind::Polygon, p);
  }
  void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override {
    QPolygonF f;
    for (int i = 0; i < count; ++i) f << QPointF(points[i]);
    drawPolygon(f.constData(), count, mode);
  }
  void drawTextItem(const QPointF& at, const QTextItem& item) override {
    Shape& s = log(Shape::Kind::Text, QPainterPath(at));
    s.bounds = QRectF(at, QSizeF());
    s.text = item.text();
    s.font = item.font();
  }
  void drawPixmap(const QRectF& target, const QPixmap&, const QRectF&) override { image(target); }
  void drawImage(const QRectF& target, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {
    image(target);
  }
  void drawTiledPixmap(const QRectF& target, const QPixmap&, const QPointF&) override { image(target); }

 private:
  void image(const QRectF& target) {
    QPainterPath p;
    p.addRect(target);
    log(Shape::Kind::Image, p);
  }

  Shape& log(Shape::Kind kind, const QPainterPath& path) {
    Shape s;
    s.kind = kind;
    s.path = path;
    s.bounds = path.boundingRect();
    if (QPainter* p = painter()) {
      s.pen = p->pen();
      s.brush = p->brush();
      s.opacity = p->opacity();
      s.mode = p->compositionMode();
      s.antialiasing = p->testRenderHint(QPainter::Antialiasing);
      s.clipped = p->hasClipping();
      if (s.clipped) s.clip = p->clipPath();
      s.transform = p->transform();
      s.font = p->font();
    }
    device_.shapes_.push_back(std::move(s));
    return device_.shapes_.back();
  }

  RecordingDevice& device_;
};

RecordingDevice::RecordingDevice(QSize size, double device_pixel_ratio)
    : size_(size), ratio_(device_pixel_ratio), engine_(std::make_unique<RecordingEngine>(*this)) {}

RecordingDevice::~RecordingDevice() = default;

QPaintEngine* RecordingDevice::paintEngine() const { return engine_.get(); }

int RecordingDevice::metric(PaintDeviceMetric metric) const {
  switch (metric) {
    case PdmWidth:
      return size_.width();
    case PdmHeight:
      return size_.height();
    case PdmWidthMM:
      return size_.width() * 254 / 960;
    case PdmHeightMM:
      return size_.height() * 254 / 960;
    case PdmNumColors:
      return 0;
    case PdmDepth:
      return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
      return 96;
    case PdmDevicePixelRatio:
      return static_cast<int>(ratio_);
    case PdmDevicePixelRatioScaled:
      return static_cast<int>(ratio_ * QPaintDevice::devicePixelRatioFScale());
  }
  return QPaintDevice::metric(metric);
}

}  // namespace quorvel::testing
