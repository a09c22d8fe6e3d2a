#pragma once

#include <QObject>

#include <filesystem>
#include <memory>
#include <string>

class QFileSystemWatcher;
class QQmlApplicationEngine;
class QTimer;

namespace quorvel::ui_qml {
class QmlWindow;
}

// A developer's run from the sources reloads the QML interface on every
// saved change, so a page can be worked on without restarting the program.
namespace quorvel::devtools {

class LiveNeuladen : public QObject {
  Q_OBJECT

 public:
  // An editor saves a file in several steps (write, rename, touch); one
  // reload for all of them.
  static constexpr int ENTPRELLEN_MS = 300;

  // Watches the QML folder of the host; raises when it cannot.
  explicit LiveNeuladen(ui_qml::QmlWindow& host);
  ~LiveNeuladen() override;

  // "[live] " + text on standard output and, when QUORVEL_LIVE_LOG names a
  // file, with the local time in front appended to it.
  static void _log(const std::string& text);
  // The host's line when this cannot start: the same two places, the file
  // without the time.
  static void _start_fehler(const std::string& fehler);

  // Builds a fresh engine with Main.qml now; the host takes its window only
  // when that worked. Done by the debounce timer after a change.
  void neu_laden() noexcept;

 private:
  void beobachten();
  void geaendert(const QString& pfad);

  ui_qml::QmlWindow& host_;
  const std::filesystem::path ordner_;
  QFileSystemWatcher* waechter_;
  QTimer* entprellen_;
  // The engine of the window the last reload gave the host.
  std::unique_ptr<QQmlApplicationEngine> engine_;
};

}  // namespace quorvel::devtools
