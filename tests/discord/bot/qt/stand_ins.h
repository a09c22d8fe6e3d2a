#pragma once

#include <QObject>

#include "fake_dienst.h"

// A stand-in window for the voice bot's bridge that only counts what it is
// asked to do.
namespace quorvel::discord_bot::bruecke::testing {

// The window contract the bridge calls: show, hide, shutdown and whether it
// stands on the screen; `hidden` when a shown window is hidden.
class FakeFenster : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  int gezeigt = 0, versteckt = 0, abgebaut = 0;
  bool sichtbar = false, minimiert = false;

  Q_INVOKABLE void show() {
    ++gezeigt;
    sichtbar = true;
    minimiert = false;
  }
  Q_INVOKABLE void hide() {
    ++versteckt;
    if (!sichtbar) return;
    sichtbar = false;
    Q_EMIT hidden();
  }
  Q_INVOKABLE void shutdown() { ++abgebaut; }
  Q_INVOKABLE bool stehtAufSchirm(bool offen) const { return offen && sichtbar && !minimiert; }

 Q_SIGNALS:
  void hidden();
};

}  // namespace quorvel::discord_bot::bruecke::testing
