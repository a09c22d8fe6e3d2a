// The main window's probes before a full-window picture: is it really in
// front of the user, where is its update overlay, and what the hand-over
// file says about the window itself.

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include <cmath>

#include "ui/shell/win_chrome.h"
#include "update/update_grossbild/update_grossbild.h"

namespace quorvel::update_grossbild {
namespace {

namespace wc = ui_qml::win_chrome;

wc::Hwnd griff(QWindow& fenster) { return static_cast<wc::Hwnd>(fenster.winId()); }

}  // namespace

bool fenster_offen(QWindow* fenster) noexcept {
  try {
    if (!fenster || !fenster->isVisible()) return false;
    const QWindow::Visibility sicht = fenster->visibility();
    if (sicht == QWindow::Minimized || sicht == QWindow::Hidden) return false;
    const wc::Hwnd h = griff(*fenster);
    if (!wc::ist_fenster(h)) return true;
    if (wc::ist_minimiert(h)) return false;
    return wc::ist_sichtbar(h);
  } catch (...) {
    return false;
  }
}

Baum::Baum(QQuickItem* teil) {
  if (teil) offen_.push_back(teil);
}

QQuickItem* Baum::naechstes() {
  if (offen_.empty()) return nullptr;
  QQuickItem* teil = offen_.back();
  offen_.pop_back();
  const QList<QQuickItem*> kinder = teil->childItems();
  for (auto it = kinder.rbegin(); it != kinder.rend(); ++it) offen_.push_back(*it);
  return teil;
}

Baum _baum(QQuickItem* teil) { return Baum(teil); }

QQuickItem* anzeige_finden(QQuickWindow* fenster) noexcept {
  try {
    if (!fenster) return nullptr;
    const QString name = QString::fromUtf8(ANZEIGE_NAME.data(), static_cast<qsizetype>(ANZEIGE_NAME.size()));
    Baum baum = _baum(fenster->contentItem());
    while (QQuickItem* teil = baum.naechstes()) {
      if (teil->objectName() == name) return teil;
    }
  } catch (...) {
  }
  return nullptr;
}

std::array<int, 4> kreuz_pixel(const QRectF& szene, double scale) {
  auto px = [scale](double v) { return static_cast<int>(std::nearbyint(v * scale)); };
  return {px(szene.x()), px(szene.y()), px(szene.width()), px(szene.height())};
}

Zusatz zusatz_werte(QQuickWindow* fenster) noexcept {
  Zusatz werte;
  werte.schluss = false;
  try {
    if (!fenster) return werte;
    const wc::Hwnd h = griff(*fenster);
    werte.app = h;
    const QWindow::Visibility sicht = fenster->visibility();
    const bool gross = wc::ist_maximiert(h) || sicht == QWindow::Maximized || sicht == QWindow::FullScreen;
    werte.ecken = !gross;
    double scale = fenster->effectiveDevicePixelRatio();
    if (scale == 0) scale = 1.0;
    const QString name = QString::fromUtf8(KREUZ_NAME.data(), static_cast<qsizetype>(KREUZ_NAME.size()));
    Baum baum = _baum(fenster->contentItem());
    while (QQuickItem* teil = baum.naechstes()) {
      if (teil->objectName() != name || !teil->isVisible()) continue;
      werte.kreuz = kreuz_pixel(QRectF(teil->mapToScene(QPointF(0, 0)), QSizeF(teil->width(), teil->height())), scale);
      break;
    }
  } catch (...) {
    // What was gathered stands.
  }
  return werte;
}

}  // namespace quorvel::update_grossbild
