#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <optional>
#include <utility>

class QQuickItem;

// The voice bot's own window: a frameless ordinary application window (it
// has a taskbar entry, the user switches to the browser during set-up) that
// shows the page DiscordBotFenster.qml, hides on close and goes only at the
// application's end. It holds no logic of the bot.
namespace quorvel::ui_qml {

class VersteckSicht;

inline constexpr const char* DISCORD_BOT_DATEI = "DiscordBotFenster.qml";
inline constexpr const char* DISCORD_BOT_TITEL = "Quorvel Discord-Bot";
inline constexpr const char* DISCORD_BOT_LADEFEHLER = "discordbot_window_load_failed: ";

// (width, height) for a page of `breite` by `hoehe` on a work area
// `frei_hoehe` high: each rounded half to even, at least 1; the width never
// depends on the screen, the height is cut to it.
std::pair<int, int> passende_groesse(double breite, double hoehe, int frei_hoehe);
// The top-left corner that centres a `breite` by `hoehe` window on a work
// area; a window larger than it starts at its left or top edge.
QPoint mitte_in(int breite, int hoehe, int frei_x, int frei_y, int frei_breite, int frei_hoehe);

class DiscordBotFenster : public QObject {
  Q_OBJECT

 public:
  // Builds the view and loads `datei` from the program's QML folder, hidden.
  // Raises std::runtime_error with DISCORD_BOT_LADEFEHLER and the page's
  // errors when it does not load.
  DiscordBotFenster(QObject* app, QObject* backend, QObject* parent = nullptr,
                    const QString& datei = QString::fromLatin1(DISCORD_BOT_DATEI));
  ~DiscordBotFenster() override;

  Q_INVOKABLE void show();
  // The final teardown; later calls do nothing.
  Q_INVOKABLE void shutdown();
  // Whether the window really stands on the screen for an owner that counts
  // it `offen`: shown and not minimised; never once torn down.
  Q_INVOKABLE bool stehtAufSchirm(bool offen) const;

  QQuickItem* root() const;
  VersteckSicht* view() const;
  bool closed() const { return closed_; }
  // The view's close callback: true when the window hid itself instead.
  bool will_schliessen();
  std::optional<QPoint> mitte() const;
  void an_schirm_anpassen();

 public Q_SLOTS:
  // Emits `hidden` when a shown window is hidden.
  void hide();

 Q_SIGNALS:
  void hidden();

 private Q_SLOTS:
  void minimieren();
  void ziehen();

 private:
  QPointer<VersteckSicht> view_;
  QPointer<QQuickItem> root_;
  bool positioned_ = false;
  bool closed_ = false;
};

}  // namespace quorvel::ui_qml
