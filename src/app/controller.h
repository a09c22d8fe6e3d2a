#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/hauptfenster.h"
#include "core/config.h"

class QApplication;
class QSystemTrayIcon;

namespace quorvel::hotkeys {
class GlobalHotkeys;
}

// The dictation controller as far as the start needs it, until the dictation
// collaborators exist: it owns the settings, the main window and the tray,
// and carries the show request and the external command onto the interface
// thread. Creating it makes it the running controller.
namespace quorvel::start {

class Tray {
 public:
  Tray();
  ~Tray();
  // A balloon notice; without a tray area the notice goes to the log only.
  void notify(const std::string& titel, const std::string& text);

 private:
  std::unique_ptr<QSystemTrayIcon> icon_;
};

class Controller {
 public:
  Controller(QApplication& app, std::unique_ptr<config::Config> cfg);
  ~Controller();
  Controller(const Controller&) = delete;
  Controller& operator=(const Controller&) = delete;

  // The running controller, or null before it exists.
  static Controller* laufend();

  config::Config& config() { return *cfg_; }
  Hauptfenster* window() { return window_.get(); }
  Tray& tray() { return tray_; }
  hotkeys::GlobalHotkeys& hotkeys() { return *hotkeys_; }

  // Nothing records or dictates yet.
  bool busy() const { return false; }
  std::string pill_state() const { return "idle"; }
  // No in-app update job exists yet.
  bool update_laeuft() const { return false; }
  // The main bridge's diagnostic send; empty while there is no bridge.
  std::function<bool(const std::string&)> diagnose_senden() const { return {}; }

  // Callable from any thread: queued onto the interface thread.
  void sig_show_request();
  void sig_extern(const std::string& wort);

  void starte_ohne_fenster();
  void show_window();

  // How many show requests and external commands arrived (for the tests of
  // the hand-over, which watch the running program from outside).
  int gezeigt() const { return gezeigt_; }

 private:
  void on_extern(const std::string& wort);
  void hotkeys_verdrahten();

  QApplication& app_;
  std::unique_ptr<config::Config> cfg_;
  std::unique_ptr<Hauptfenster> window_;
  Tray tray_;
  std::unique_ptr<hotkeys::GlobalHotkeys> hotkeys_;
  int gezeigt_ = 0;
};

}  // namespace quorvel::start

namespace quorvel::start {

inline constexpr const char* STILLER_NEUSTART = "update_still_neustart";

// The note of a silently installed update serves exactly one start: read,
// cleared and saved; true unless this start is the restart after a crash.
bool stiller_start_uebernehmen(config::Einstellungen& cfg, bool nach_absturz) noexcept;

}  // namespace quorvel::start
