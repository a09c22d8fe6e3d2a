// What the user sees when the program is asked to show itself, where the
// welcome window's close button leads, and the tray's pause.
#include <QQuickWindow>
#include <QSystemTrayIcon>

#include "app/verdrahtung/app_log.h"
#include "app/controller/controller.h"
#include "app/fenster/hauptbruecke.h"
#include "app/verdrahtung/zeitgeber.h"
#include "core/logging.h"
#include "dictation/audio/audio_recorder.h"
#include "overlays/zielrahmen/dauer.h"
#include "ui/widgets/tray.h"
#include "watch/stromsparen.h"

namespace quorvel::controller {

bool Controller::_willkommen_offen() const noexcept {
  try {
    const QWindow* welcome = window_ ? window_->welcome() : nullptr;
    try {
      if (welcome && welcome->isVisible()) return true;
    } catch (...) {
    }
    if (ui_ready_) return false;
    const fenster::Hauptbruecke* b = bruecke();
    return b && (b->onboardingVisible() || b->loginGateActive());
  } catch (...) {
    return false;
  }
}

void Controller::show_window() {
  ++gezeigt_;
  logging::get("controller").info("[start] Fenster nach vorn ({})", gezeigt_);
  if (_willkommen_offen()) {
    try {
      if (window_->show_welcome()) return;
    } catch (...) {
    }
  }
  try {
    stromsparen::effizienzmodus(false);
  } catch (...) {
  }
  mark_ui_ready();
  // The shell places its window itself when it first shows it.
  window_->show();
  try {
    window_->bring_to_front();
    return;
  } catch (const std::exception&) {
    verdrahtung::log_internal("fenster_nach_vorn", std::current_exception());
  }
  window_->raise_();
  window_->activateWindow();
}

void Controller::_welcome_schliessen() {
  // Closing the set-up leads into the program, not out of it: the main
  // window takes its place, whether or not a tray icon could bring it back.
  try {
    if (fenster::Hauptbruecke* b = bruecke(); b && b->einrichtung_verlassen()) return;
  } catch (...) {
  }
  bool tray_da = false;
  try {
    tray_da = tray_ && tray_->tray && tray_->tray->isVisible();
  } catch (...) {
  }
  // Without a visible tray icon there would be no way back in.
  if (!tray_da) {
    _quit_spaeter();
    return;
  }
  try {
    if (QWindow* welcome = window_ ? window_->welcome() : nullptr) welcome->hide();
  } catch (...) {
    _quit_spaeter();
  }
}

void Controller::aufnahme_takte_stoppen() noexcept {
  for (const char* name : {"_preview_timer", "_mikro_nachfuehr_timer", "_zielrahmen_timer"}) {
    if (verdrahtung::Takt* t = takt(name)) t->stop();
  }
  zielrahmen::dauer_stop();
}

void Controller::_on_pause(bool paused) {
  nutzer_pause_.store(paused);
  // A mandatory update or the update policy holds the pause; the tray
  // cannot lift it.
  if (!paused && update_critical_pending_.load()) return;
  lage_.paused.store(paused);
  if (paused && lage_.discord_pending.load()) lage_.discord_cancelled.store(true);
  if (!paused || !recorder_.load()) return;
  aufnahme_takte_stoppen();
  try {
    if (auto rec = recorder_.load()) {
      auto ton = discord_armed_ ? rec->stop([this] { _discord_schutz_beenden(); }) : rec->stop();
      if (ton.archiv) ton.archiv->close();
    }
  } catch (...) {
  }
  // What was recorded so far is neither recognised nor typed.
  recorder_.store(nullptr);
  _discord_schutz_beenden();
  _ton_zurueck(true);
  _melde_lauf_woerter(0);
  Q_EMIT sig_state(QStringLiteral("idle"));
}

}  // namespace quorvel::controller
