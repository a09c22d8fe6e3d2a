#include "ui/widgets/zentriere.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace quorvel::ui::zentriere {
namespace {

std::optional<QPoint> fuer(int width, int height) {
  if (QGuiApplication::instance() == nullptr) return std::nullopt;
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return std::nullopt;
  return mitte(screen->availableGeometry(), width, height);
}

}  // namespace

std::optional<QPoint> mitte(const QRect& area, int width, int height) {
  if (width <= 0 || height <= 0) return std::nullopt;
  double x = area.left() + (area.width() - width) / 2.0;
  double y = area.top() + (area.height() - height) / 2.0;
  return QPoint(static_cast<int>(x), static_cast<int>(y));
}

void zentriere(QWidget* widget) {
  if (widget == nullptr) return;
  if (auto p = fuer(widget->width(), widget->height())) widget->move(*p);
}

void zentriere(QWindow* window) {
  if (window == nullptr) return;
  if (auto p = fuer(window->width(), window->height())) {
    window->setX(p->x());
    window->setY(p->y());
  }
}

}  // namespace quorvel::ui::zentriere
