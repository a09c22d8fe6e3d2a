#include "dictation/triggers/ablage_ruhe.h"

#include <QClipboard>
#include <QGuiApplication>

namespace quorvel::ablage_ruhe {

void anwenden(QGuiApplication* app, bool aktiv) noexcept {
  try {
    QClipboard* ablage = app ? app->clipboard() : nullptr;
    if (!ablage) return;
    if (!aktiv) {
      ablage->blockSignals(true);
    } else if (ablage->signalsBlocked()) {
      ablage->blockSignals(false);
      emit ablage->dataChanged();
    }
  } catch (...) {
  }
}

bool _aktiv(QGuiApplication* app) noexcept {
  try {
    return app && app->applicationState() == Qt::ApplicationActive;
  } catch (...) {
    return false;
  }
}

void _zustand(QGuiApplication* app, Qt::ApplicationState zustand) noexcept {
  anwenden(app, zustand == Qt::ApplicationActive);
}

void einrichten(QGuiApplication* app) noexcept {
  try {
    if (!app) return;
    QObject::connect(app, &QGuiApplication::applicationStateChanged, app,
                     [app](Qt::ApplicationState zustand) { _zustand(app, zustand); });
    anwenden(app, _aktiv(app));
  } catch (...) {
  }
}

}  // namespace quorvel::ablage_ruhe
