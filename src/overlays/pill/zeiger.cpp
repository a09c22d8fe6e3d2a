#include <QMouseEvent>

#include "overlays/pill/pill.h"

namespace quorvel::ui::pill {
namespace {

constexpr double X_TREFFER_RAND = 6.0;
// Farther than this between press and release, the gesture was a drag.
constexpr int KLICK_WEG_MAX = 6;

QPoint global_punkt(const QMouseEvent* event) { return event->globalPosition().toPoint(); }

}  // namespace

bool Pill::_ueber_x(QPointF pos) const {
  if (_state != "fehler") return false;
  return _fehler_x_rect()
      .adjusted(-X_TREFFER_RAND, -X_TREFFER_RAND, X_TREFFER_RAND, X_TREFFER_RAND)
      .contains(pos);
}

// A press on the X neither drags nor counts as a click.
void Pill::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint global = global_punkt(event);
  _drag = global - frameGeometry().topLeft();
  _fehler_druck = _state == "fehler" ? std::optional(global) : std::nullopt;
  if (_ueber_x(event->position())) {
    _drag.reset();
    _fehler_druck.reset();
    _fehler_ausblenden();
  }
}

// While dragging the X's hover state stays as it was.
void Pill::mouseMoveEvent(QMouseEvent* event) {
  if (_drag) {
    move(global_punkt(event) - *_drag);
    return;
  }
  const bool ueber = _ueber_x(event->position());
  if (ueber) {
    setCursor(Qt::PointingHandCursor);
  } else {
    unsetCursor();
  }
  if (ueber != _x_hover) {
    _x_hover = ueber;
    update();
  }
}

void Pill::leaveEvent(QEvent* event) {
  if (_x_hover) {
    _x_hover = false;
    update();
  }
  QWidget::leaveEvent(event);
}

// Only a press kept in "fehler" and released there within a few pixels
// repeats a dictation, and only from a retryable card.
void Pill::mouseReleaseEvent(QMouseEvent* event) {
  _drag.reset();
  const std::optional<QPoint> druck = std::exchange(_fehler_druck, std::nullopt);
  if (!druck || _state != "fehler") return;
  if ((global_punkt(event) - *druck).manhattanLength() > KLICK_WEG_MAX) return;
  if (_fehler && _fehler->wiederholbar) {
    set_state("idle");
    Q_EMIT wiederholen();
  }
}

}  // namespace quorvel::ui::pill
