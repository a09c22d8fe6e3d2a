#pragma once

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::config {
class Config;
}

// The program's presence in the notification area: an icon that shows ready,
// recording or paused, a small painted menu and balloon notices. It holds no
// dictation logic; clicks become signals and it shows what it is told.
namespace quorvel::ui::tray {

// The tray's context menu: a dark rounded panel with fixed colours that do
// not follow the theme, so it reads the same on every system look.
class TrayMenu : public QMenu {
  Q_OBJECT

 public:
  TrayMenu();

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class Tray : public QObject {
  Q_OBJECT

 public:
  static constexpr int NOTIFY_MS_MIN = 2500;
  static constexpr int NOTIFY_MS_MAX = 9000;
  static constexpr int NOTIFY_MS_JE_ZEICHEN = 60;
  static constexpr unsigned SPI_GETMESSAGEDURATION = 0x2016;
  static constexpr int NOTIFY_MS_SYSTEM_STANDARD = 5000;

  // The icon is shown when construction ends; `config` is only kept.
  explicit Tray(QObject* parent = nullptr, config::Config* config = nullptr);
  ~Tray() override;
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  // Recording or ready, unless paused: the pause belongs to the tray alone.
  // From a worker thread the call is carried over to the interface thread.
  void set_recording(bool on);
  // A balloon with the ready symbol; the text goes whole, however long: the
  // system keeps notices in its notification centre, where a cut sentence
  // would stay cut.
  void notify(const std::string& title, const std::string& msg);

  bool paused() const { return paused_; }
  // The icon shows the recording state.
  bool recording() const { return zustand_ == Zustand::Aufnahme; }

  // The display time asked for `msg` (none counts as empty); the system
  // ignores it in favour of the user's setting, which `standzeit_ms` gives.
  static int notify_dauer_ms(std::optional<std::string_view> msg);
  static int standzeit_ms(std::string_view msg = {});
  // How many characters of a notice can be read while it stands, at least 1.
  static int notify_zeichen_lesbar(std::string_view msg = {});

  const QIcon icon_idle;
  const QIcon icon_rec;
  const QIcon icon_paused;
  // Public: the controller hides it while quitting and asks whether it shows.
  QSystemTrayIcon* const tray;
  const std::unique_ptr<TrayMenu> menu;
  QAction* act_pause = nullptr;

 Q_SIGNALS:
  void show_window();
  void toggle_pause(bool paused);
  void quit_app();
  // Raised by other parts through the tray; the tray itself never does.
  void style_changed(const QString& style);
  void rettung_erneut(const QString& pfad);
  void rettung_vorschau(const QString& pfad);

 protected:
  // The balloon itself; tests watch it here, since an offscreen run has no
  // notification area to show it in.
  virtual void zeige_ballon(const QString& title, const QString& msg, const QIcon& icon, int ms);

 private:
  enum class Zustand { Bereit, Aufnahme, Pause };

  void on_activated(QSystemTrayIcon::ActivationReason reason);
  void on_pause();
  void zeige(Zustand zustand);
  static int system_standzeit_ms() noexcept;

  config::Config* const config_;
  bool paused_ = false;
  Zustand zustand_ = Zustand::Bereit;
};

}  // namespace quorvel::ui::tray
