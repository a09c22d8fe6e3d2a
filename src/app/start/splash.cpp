#include "app/start/splash.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>

#include "app/start/vorschaltmeldung.h"
#include "core/paths.h"

namespace quorvel::start {

std::filesystem::path splash_bild() { return anlauf::splash_bild(paths::app_root()); }

Splash* start_splash(QApplication& app, const std::filesystem::path& gif_pfad) noexcept {
  return anlauf::start_splash(app, gif_pfad);
}

void splash_step(QApplication& app, Splash* splash, double frac, int hold_ms) noexcept {
  vorschaltmeldung::melde(41.0 + 59.0 * std::clamp(frac, 0.0, 1.0));
  if (!splash) return;
  try {
    splash->set_progress(frac);
    QDeadlineTimer frist(std::max(0, hold_ms));
    app.processEvents();
    while (!frist.hasExpired()) {
      app.processEvents();
      QThread::msleep(16);
    }
  } catch (...) {
  }
}

void close_splash(Splash* splash, bool fenster_steht) noexcept {
  vorschaltmeldung::fertig(fenster_steht);
  if (!splash) return;
  try {
    splash->finish();
  } catch (...) {
    try {
      splash->close();
    } catch (...) {
    }
  }
  splash->deleteLater();
}

}  // namespace quorvel::start
