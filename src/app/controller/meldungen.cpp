// How the end of a dictation reaches the user: the pill with its sentence,
// code and tone, the tray when the pill cannot show it, the subtitle box,
// the history and the onboarding's trial field.
#include <filesystem>

#include "app/verdrahtung/app_log.h"
#include "app/controller/controller.h"
#include "app/fenster/hauptbruecke.h"
#include "app/fenster/hauptfenster.h"
#include "app/verdrahtung/nachbarn.h"
#include "core/branding.h"
#include "core/text/utf8_text.h"
#include "overlays/pill/pill.h"
#include "overlays/untertitel/untertitel.h"
#include "ui/widgets/tray.h"
#include "watch/taskleiste.h"

namespace quorvel::controller {
namespace {

std::string fehler_titel() {
  return std::string(branding::APP_NAME) + " - " + verdrahtung::nachbarn::alle().oberflaeche.t("main.error", {});
}

}  // namespace

void Controller::on_diktat_fehler(const QString& code, const QString& kurz, bool wiederholbar) {
  if (!bereit()) return;
  const std::string c = code.toStdString();
  const std::string satz = kurz.toStdString();
  // The onboarding's test field names the same error as the pill.
  if (onb_test_pill_) probetest_code(c);
  if (!pill_) return;
  try {
    play_fehler();
  } catch (...) {
    verdrahtung::log_internal("pille_fehler_ton", std::current_exception());
  }
  try {
    pill_->zeige_fehler(satz, c, wiederholbar);
    return;
  } catch (...) {
    const std::string eid = verdrahtung::log_internal("pille_fehler", std::current_exception());
    std::string titel = branding::APP_NAME;
    try {
      titel = fehler_titel();
    } catch (...) {
    }
    // The id ties the balloon to its log line.
    const std::string text(text::strip_utf8(satz + " (" + c + ", " + eid + ")"));
    try {
      tray_->notify(titel, text);
    } catch (...) {
      verdrahtung::log_internal("pille_fehler_tray", std::current_exception());
    }
  }
}

void Controller::_on_diktat_hinweis(const QString& text) {
  if (!bereit() || !pill_) return;
  try {
    pill_->zeige_hinweis(text.toStdString());
  } catch (...) {
    verdrahtung::log_internal("pille_hinweis", std::current_exception());
  }
}

void Controller::_on_diktat_hinweis_lang(const QString& text, double sekunden) {
  if (!bereit() || !pill_) return;
  try {
    pill_->zeige_hinweis(text.toStdString(), sekunden);
  } catch (...) {
    verdrahtung::log_internal("pille_hinweis_lang", std::current_exception());
  }
}

void Controller::_diktat_wiederholen() {
  const std::string pfad = letzte_rettung().value_or("");
  verdrahtung::log_zeile("diktat", "wiederholen angefragt: " +
                          (pfad.empty() ? std::string("neueste Aufnahme")
                                        : std::filesystem::path(pfad).filename().string()));
  _rettung_erneut(pfad);
}

void Controller::_on_result(const QString& text) {
  const std::string t = text.toStdString();
  if (untertitel_) untertitel_->fertig(t);
  window_->refresh_history();
  try {
    if (fenster::Hauptbruecke* b = window_->backend()) b->set_onboarding_test_text(text);
  } catch (...) {
    verdrahtung::log_internal("probetext", std::current_exception());
  }
}

void Controller::_on_ki_original_offer(bool) {
  if (pill_) pill_->end_correction_wait();
}

void Controller::_on_ki_original_request() {
  // Only while an AI dictation run waits for its AI step.
  if (!lage_.ki_original_request) return;
  bausteine_.aufnahme.on_ki_original_request(*this);
  _on_ki_original_offer(false);
}

void Controller::_on_error(const QString& msg) {
  tray_->notify(fehler_titel(), msg.toStdString());
  verdrahtung::log_zeile("error", msg.toStdString());
}

void Controller::meldungen_verbinden() {
  taskleiste_ = std::make_shared<taskleiste::Taskleiste>();
  connect(this, &Controller::sig_diktat_hinweis, this, &Controller::_on_diktat_hinweis);
  connect(this, &Controller::sig_diktat_hinweis_lang, this, &Controller::_on_diktat_hinweis_lang);
  connect(this, &Controller::sig_ki_original_offer, this, &Controller::_on_ki_original_offer);
  connect(this, &Controller::sig_result, this, &Controller::_on_result);
  connect(this, &Controller::sig_error, this, &Controller::_on_error);
  connect(this, &Controller::sig_update, this, &Controller::_on_update_available);
  connect(pill_.get(), &ui::pill::Pill::wiederholen, this, &Controller::_diktat_wiederholen);
  connect(pill_.get(), &ui::pill::Pill::originalRequested, this, &Controller::_on_ki_original_request);
}

}  // namespace quorvel::controller
