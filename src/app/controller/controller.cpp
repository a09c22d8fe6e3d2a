#include "app/controller/controller.h"

#include <QApplication>
#include <QMetaObject>
#include <QSystemTrayIcon>

#include "app/verdrahtung/app_log.h"
#include "app/verdrahtung/zeitgeber.h"
#include "core/branding.h"
#include "core/logging.h"
#include "dictation/audio/audio_recorder.h"
#include "dictation/guards/speech_guard/stille.h"
#include "dictation/triggers/hotkeys/global_hotkeys.h"
#include "overlays/pill/pill.h"
#include "records/history/history.h"

namespace quorvel::controller {
namespace {

std::atomic<Controller*> laufender{nullptr};

logging::Channel& log() { return logging::get("controller"); }

}  // namespace

Controller::Veroeffentlichung::~Veroeffentlichung() {
  Controller* erwartet = ich;
  if (erwartet) laufender.compare_exchange_strong(erwartet, nullptr);
}

void Controller::veroeffentlichen() {
  veroeffentlicht_.ich = this;
  laufender.store(this);
}

Controller* Controller::laufend() { return laufender.load(); }

long long Controller::lb_seq() const {
  std::lock_guard lock(seq_lock_);
  return lb_seq_;
}

verdrahtung::Takt* Controller::takt(const std::string& name) const {
  for (const auto& [n, t] : takte_) {
    if (n == name) return t.get();
  }
  return nullptr;
}

double Controller::pegel() const {
  auto rec = recorder_.load();
  return rec ? rec->pegel_fuer_anzeige(speech_guard::stille_schwelle()) : 0.0;
}

void Controller::sig_show_request() {
  QMetaObject::invokeMethod(this, [this] { show_window(); }, Qt::QueuedConnection);
}

void Controller::sig_extern(const std::string& wort) {
  QMetaObject::invokeMethod(this, [this, wort] { on_extern(wort); }, Qt::QueuedConnection);
}

// After a quiet restart no window shows, yet the interface counts as ready:
// otherwise the pill would stay hidden and a dictation give no feedback.
void Controller::starte_ohne_fenster() {
  log().info("[start] ohne Fenster im Infobereich");
  mark_ui_ready();
}

}  // namespace quorvel::controller

namespace quorvel::controller {

bool stiller_start_uebernehmen(config::Einstellungen& cfg, bool nach_absturz) noexcept {
  try {
    auto notiz = cfg.get(STILLER_NEUSTART, false);
    bool gesetzt = notiz.is_boolean() ? notiz.get<bool>() : (!notiz.is_null() && notiz != "" && notiz != 0);
    if (!gesetzt) return false;
    cfg.set(STILLER_NEUSTART, false);
    cfg.save();
    return !nach_absturz;
  } catch (...) {
    return false;
  }
}

}  // namespace quorvel::controller
