#include "ui/shell/live_neuladen.h"

#include <QFileSystemWatcher>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QStringList>
#include <QTimer>

#include <filesystem>
#include <stdexcept>

#include "core/file_ops.h"
#include "core/local_time.h"
#include "ui/shell/window.h"
#include "ui/shell/window_intern.h"

namespace fs = std::filesystem;

namespace quorvel::devtools {

namespace {

QString als_text(const fs::path& pfad) { return QString::fromStdString(pfad.string()); }

// Standard output, then the developer's log file when one is named; a log
// file that cannot be written never stops the run.
void ausgeben(const std::string& zeile, bool mit_uhrzeit) noexcept {
  ui_qml::intern::still([&] { ui_qml::intern::ausgabe(zeile); });
  ui_qml::intern::still([&] {
    const QString datei = qEnvironmentVariable("QUORVEL_LIVE_LOG");
    if (datei.isEmpty()) return;
    const std::string zeit = mit_uhrzeit ? local_time::now("%H:%M:%S") + " " : std::string();
    (void)file_ops::append(datei.toStdString(), zeit + zeile + "\n");
  });
}

}  // namespace

LiveNeuladen::LiveNeuladen(ui_qml::QmlWindow& host)
    : host_(host),
      ordner_(ui_qml::QML_DIR()),
      waechter_(new QFileSystemWatcher(this)),
      entprellen_(new QTimer(this)) {
  std::error_code ec;
  if (!fs::is_directory(ordner_, ec)) throw std::runtime_error("QML-Ordner fehlt");
  beobachten();
  if (!waechter_->directories().contains(als_text(ordner_))) {
    throw std::runtime_error("QML-Ordner nicht beobachtbar");
  }
  entprellen_->setSingleShot(true);
  entprellen_->setInterval(ENTPRELLEN_MS);
  connect(entprellen_, &QTimer::timeout, this, &LiveNeuladen::neu_laden);
  connect(waechter_, &QFileSystemWatcher::fileChanged, this, &LiveNeuladen::geaendert);
  connect(waechter_, &QFileSystemWatcher::directoryChanged, this, &LiveNeuladen::geaendert);
}

// The watcher and the timer are children and stop with this object; the
// engine of the current window goes with it, before the host's bridge.
LiveNeuladen::~LiveNeuladen() = default;

void LiveNeuladen::_log(const std::string& text) { ausgeben("[live] " + text, true); }

void LiveNeuladen::_start_fehler(const std::string& fehler) {
  ausgeben("[live] Livemodus nicht startbar: " + fehler, false);
}

// An editor that saves by writing a new file and renaming it over the old
// one leaves the watcher without that file, and a new page is a new file:
// both are taken up again after every change.
void LiveNeuladen::beobachten() {
  const QStringList schon = waechter_->files() + waechter_->directories();
  QStringList neu;
  const auto dazu = [&](const fs::path& pfad) {
    const QString text = als_text(pfad);
    if (!schon.contains(text) && !neu.contains(text)) neu << text;
  };
  dazu(ordner_);
  std::error_code ec;
  for (fs::recursive_directory_iterator it(ordner_, ec), ende; !ec && it != ende; it.increment(ec)) {
    std::error_code art;
    if (it->is_directory(art) || it->is_regular_file(art)) dazu(it->path());
  }
  if (!neu.isEmpty()) waechter_->addPaths(neu);
}

void LiveNeuladen::geaendert(const QString&) {
  ui_qml::intern::still([this] { beobachten(); });
  entprellen_->start();
}

void LiveNeuladen::neu_laden() noexcept {
  try {
    // Before the main window is first built there is nothing to replace, and
    // that build reads the files as they are then.
    if (!host_.hauptfenster_wenn_geladen() || host_.abgebaut()) return;
    std::unique_ptr<QQmlApplicationEngine> engine = host_.neue_engine();
    std::string grund;
    QQuickWindow* fenster = host_.main_laden(*engine, grund);
    if (!fenster) {
      _log("Neuladen fehlgeschlagen: " + grund);
      return;
    }
    host_.live_uebernehmen(*fenster);
    // The engine of the replaced window, if it was one of ours, goes now.
    engine_ = std::move(engine);
  } catch (const std::exception& e) {
    _log(std::string("Neuladen fehlgeschlagen: ") + e.what());
  } catch (...) {
    _log("Neuladen fehlgeschlagen");
  }
}

}  // namespace quorvel::devtools
