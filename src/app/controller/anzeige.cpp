// The one receiver of the dictation states: every display that follows a
// dictation hears of each state here, on the interface thread.
#include "app/controller/controller.h"
#include "ui/widgets/tray.h"
#include "app/verdrahtung/zeitgeber.h"
#include "core/json_wert.h"
#include "overlays/pill/pill.h"
#include "overlays/untertitel/untertitel.h"

namespace quorvel::controller {

bool Controller::engine_bereit(const std::string& state) const {
  if (state == "loading" || asr_transition_.load()) return false;
  std::lock_guard lock(arbeit_lock_);
  return modell_fehler_.empty();
}

void Controller::on_state(const std::string& state) {
  last_pill_state_ = state;
  if (untertitel_) {
    untertitel_->aktiv = ut_an();
    untertitel_->reduced_motion = json_wert::wahr(config_->get("reduced_motion", false));
    if (state == "listening") untertitel_->start();
    if (state == "transcribing") untertitel_->erkennen();
    if (state == "idle") untertitel_->leerlauf();
  }
  fenster::Hauptbruecke* bruecke = window_->backend();
  if (bruecke) {
    std::optional<double> ton_s;
    {
      std::lock_guard lock(arbeit_lock_);
      ton_s = auslastung_ton_s_;
    }
    bruecke->set_engine_ready(engine_bereit(state));
    try {
      bruecke->melde_auslastung_zustand(QString::fromStdString(state), ton_s);
    } catch (...) {
    }
  }
  // A skin change may have started the pill's show just before; the
  // dictation's own state ends it.
  pill_->demo_beenden();
  if (ui_ready_ || onb_test_pill_) {
    pill_->set_state(pille_zustand(state));
  } else if (state == "idle") {
    pill_->set_state("idle");
  }
  tray_->set_recording(state == "listening");
  window_->set_status(state);
  ++state_seq_;
  if (state == "done") {
    const int seq = state_seq_;
    zeitgeber_->spaeter(2500, [this, seq] { done_timeout(seq); });
  }
}

// A later state makes the armed return harmless; nothing is cancelled.
void Controller::done_timeout(int seq) {
  if (state_seq_ == seq) Q_EMIT sig_state(QStringLiteral("idle"));
}

void Controller::on_onb_test_active(bool aktiv) {
  onb_test_pill_ = aktiv;
  if (aktiv) {
    // Once the trial begins, the welcome view's set-up hint has done its job.
    try {
      if (window_) window_->clear_setup_hint();
    } catch (...) {
    }
    if (last_pill_state_ != "idle") pill_->set_state(pille_zustand(last_pill_state_));
  } else if (!ui_ready_) {
    pill_->set_state("idle");
  }
}

void Controller::on_vorschau(const std::string& text) {
  if (ut_an() && untertitel_) {
    untertitel_->vorschau(text);
  } else {
    pill_->set_preview(text);
  }
}

bool Controller::ut_an() const noexcept {
  try {
    return config_ && json_wert::wahr(config_->get("untertitel", false));
  } catch (...) {
    return false;
  }
}

void Controller::ut_melde(void (Controller::*signal)(const QString&), const std::string& text) noexcept {
  try {
    if (signal) (this->*signal)(QString::fromStdString(text));
  } catch (...) {
  }
}

}  // namespace quorvel::controller
