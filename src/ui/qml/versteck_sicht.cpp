#include "ui/qml/versteck_sicht.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

namespace quorvel::ui_qml {

VersteckSicht::VersteckSicht(WillSchliessen will_schliessen) : will_schliessen_(std::move(will_schliessen)) {}

bool VersteckSicht::event(QEvent* e) {
  if (e->type() == QEvent::Close && will_schliessen_ && will_schliessen_()) {
    e->ignore();
    return true;
  }
  return QQuickView::event(e);
}

void baue_ab(QQuickView* sicht, bool leeren) {
  if (!sicht) return;
  if (auto* eigene = qobject_cast<VersteckSicht*>(sicht)) eigene->loesen();
  sicht->hide();
  if (leeren) sicht->setSource(QUrl());
  sicht->deleteLater();
}

QScreen* schirm_von(const QWindow* fenster) {
  if (!fenster) return nullptr;
  if (auto* schirm = QGuiApplication::screenAt(fenster->geometry().center())) return schirm;
  if (auto* schirm = fenster->screen()) return schirm;
  return QGuiApplication::primaryScreen();
}

bool steht_auf_schirm(const QWindow* fenster, bool offen) {
  return offen && fenster && fenster->isVisible() && !(fenster->windowStates() & Qt::WindowMinimized);
}

}  // namespace quorvel::ui_qml
