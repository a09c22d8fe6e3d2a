#include "ui/shell/brut.h"

#include <utility>

#include "ui/shell/window_intern.h"

namespace quorvel::ui_qml::brut {

Regler::Regler(int scheibe_ms, QObject* parent) : QObject(parent), scheibe_ms_(scheibe_ms) {
  // Zero: the slices come between the loop's other events, never ahead of them.
  takt_.setInterval(0);
  connect(&takt_, &QTimer::timeout, this, [this] {
    intern::am_rand("Brut", [this] {
      if (incubatingObjectCount() > 0) incubateFor(scheibe_ms_);
      if (incubatingObjectCount() == 0) takt_.stop();
    });
  });
}

void Regler::incubatingObjectCountChanged(int anzahl) {
  if (anzahl > 0) {
    if (!takt_.isActive()) takt_.start();
  } else {
    takt_.stop();
  }
}

Brut::Brut(std::function<void(Status)> bei_ende) : QQmlIncubator(Asynchronous), bei_ende_(std::move(bei_ende)) {}

void Brut::statusChanged(Status stand) {
  if (stand != Ready && stand != Error) return;
  auto f = std::move(bei_ende_);
  bei_ende_ = nullptr;
  if (f) f(stand);
}

}  // namespace quorvel::ui_qml::brut
