#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "app/hauptbruecke.h"

// The main window until the QML shell exists: a plain window that names the
// program, with the curtain of the start's hand-over. While the curtain is up
// show actions are recorded; taking it down performs them in order, once.
namespace quorvel::start {

class Hauptfenster : public QWidget {
 public:
  Hauptfenster();

  // Shows, centres and raises the window (recorded while the curtain is up).
  void zeigen();
  // Builds the window without showing it.
  void hauptfenster_vorbereiten();

  void vorhang_auf();
  // Performs the recorded actions; `rueckruf` runs once, at the first painted
  // frame or after 400 ms, whichever comes first. A second call does nothing.
  void vorhang_einloesen(std::function<void()> rueckruf = {});
  // The native handle of the first recorded window, or none.
  std::optional<std::uintptr_t> vorhang_ziel_hwnd() const;

  bool vorhang_oben() const { return vorhang_; }

  // The main interface bridge; none when the window has none.
  Hauptbruecke* backend() const { return backend_; }
  // Hands the dictation state to the bridge's state.
  void set_status(const std::string& zustand);
  void set_error_banner(const std::string& text, const std::string& quelle = {}, const std::string& code = {});

 protected:
  void paintEvent(QPaintEvent* ereignis) override;

 private:
  void rueckruf_einmal();

  bool vorhang_ = false;
  bool eingeloest_ = false;
  std::vector<std::function<void()>> aufgezeichnet_;
  std::function<void()> rueckruf_;
  QPointer<Hauptbruecke> backend_ = new Hauptbruecke(this);
};

}  // namespace quorvel::start
