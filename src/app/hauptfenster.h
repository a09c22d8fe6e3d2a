#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ai/ki_bruecke.h"
#include "app/hauptbruecke.h"

// The main window until the QML shell exists: a plain window that names the
// program, with the curtain of the start's hand-over. While the curtain is up
// show actions are recorded; taking it down performs them in order, once.
namespace quorvel::start {

class Hauptfenster : public QWidget {
  Q_OBJECT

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
  // The AI correction bridge; none until the AI settings bridge is there.
  const ki_bruecke::KorrekturBruecke* ki_app() const { return ki_app_; }
  void set_ki_app(const ki_bruecke::KorrekturBruecke* bruecke) { ki_app_ = bruecke; }
  // The setup (welcome) window once the interface has one; none before.
  QWidget* welcome() const { return welcome_; }
  void set_welcome(QWidget* fenster) { welcome_ = fenster; }
  // Shows the setup window with `text` in its hint line; false when there is
  // no setup window to show.
  bool show_setup_hint(const std::string& text);
  // Shows the welcome window in front; false when there is none.
  bool show_welcome();
  const std::string& setup_hint() const { return setup_hint_; }
  void bring_to_front() { zeigen(); }

  // Hands the dictation state to the bridge's state.
  void set_status(const std::string& zustand);
  void set_error_banner(const std::string& text, const std::string& quelle = {}, const std::string& code = {});

 Q_SIGNALS:
  // True while the settings page captures a new shortcut.
  void capture_active(bool aktiv);
  // The settings data after a save, and the user dictionary after a save.
  void settings_saved(const nlohmann::ordered_json& data);
  void dictionary_saved(const nlohmann::ordered_json& data);

 protected:
  void paintEvent(QPaintEvent* ereignis) override;

 private:
  void rueckruf_einmal();

  bool vorhang_ = false;
  bool eingeloest_ = false;
  std::vector<std::function<void()>> aufgezeichnet_;
  std::function<void()> rueckruf_;
  QPointer<QWidget> welcome_;
  std::string setup_hint_;
  QPointer<Hauptbruecke> backend_ = new Hauptbruecke(this);
  const ki_bruecke::KorrekturBruecke* ki_app_ = nullptr;
};

}  // namespace quorvel::start
