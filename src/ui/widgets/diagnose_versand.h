#pragma once

#include <QObject>

#include <string>

// The shared state of diagnostics sendings as the widget windows see it; the
// main window's bridge implements it. A window without one offers no send
// button.
namespace quorvel::ui {

class DiagnoseVersandQuelle : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Starts sending a report with `notiz` in the background; false when it
  // was refused (a sending runs, or the pause after the last one).
  virtual bool senden(const std::string& notiz) = 0;
  // Empty when idle, "sendet", "gesendet" or "fehler".
  virtual std::string status() const = 0;
  // Whole seconds left of the pause after a successful sending.
  virtual int pause() const = 0;
  // Translation key of the last failure, empty when none.
  virtual std::string fehler() const = 0;

 Q_SIGNALS:
  // On the interface thread, whenever one of the three changes.
  void changed();
};

}  // namespace quorvel::ui
