// The full-window update picture of the controller: made once at start on
// the interface thread; without it the update display keeps its small
// window.

#include "app/controller/controller.h"

namespace quorvel::controller {

void Controller::grossbild_einrichten() {
  update_grossbild_ = nullptr;
  bild_anfrage_ = nullptr;
  geschuetzt("update_grossbild", [this] {
    if (!bausteine_.grossbild) return;
    // The main window as it stands at the moment of the request; one not
    // built yet is not open, and a request never builds it.
    auto fenster = [this]() -> QQuickWindow* { return window_ ? window_->hauptfenster_wenn_geladen() : nullptr; };
    update_grossbild::Grossbild* bild = bausteine_.grossbild(std::move(fenster), *this, bausteine_.uhr);
    if (!bild) return;
    bild_anfrage_ = bild->anfrage();
    update_grossbild_ = bild;
  });
}

}  // namespace quorvel::controller
