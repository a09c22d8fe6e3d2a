#pragma once

// src/app/fenster/: what the user sees of the controller: the main bridge, the main window, the progress
// bars, display texts, tones and the pill's colours. May include the libraries the app links, controller/,
// diktat/'s evaluations, verdrahtung/ and start/'s text helpers.

#include "ai/ki_bruecke.h"
#include "app/fenster/hauptbruecke.h"
#include "ui/shell/window.h"

// The program's main window: the QML shell with the program's own bridge,
// AI correction and legal gate. The window Main.qml makes is built on first
// need; until then only the welcome window and the curtain of the start's
// hand-over exist.
namespace quorvel::fenster {

class Hauptfenster : public ui_qml::QmlWindow {
 public:
  // `bei_ladefehler` hears of a Main.qml that cannot be built, before the
  // error is raised to whoever needed the window. `dazu` adds tools beyond
  // the program's own.
  explicit Hauptfenster(std::function<void(const std::exception&)> bei_ladefehler = nullptr,
                        const std::function<void(ui_qml::Werkzeuge&)>& dazu = nullptr);

  // The main interface bridge; none when the window has none.
  Hauptbruecke* backend() const { return static_cast<Hauptbruecke*>(ui_qml::QmlWindow::backend()); }
  // The AI correction's text contract; none until the AI settings bridge is there.
  const ki_bruecke::KorrekturBruecke* ki_korrektur() const { return ki_korrektur_; }
  void set_ki_korrektur(const ki_bruecke::KorrekturBruecke* bruecke) { ki_korrektur_ = bruecke; }

 private:
  const ki_bruecke::KorrekturBruecke* ki_korrektur_ = nullptr;
};

}  // namespace quorvel::fenster
