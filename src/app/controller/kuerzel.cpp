// Every dictation begins here: each shortcut event passes a fixed order of
// gates before it starts, finishes, or is refused with a visible reason.
#include "account/legal_acceptance.h"
#include "app/verdrahtung/app_log.h"
#include "app/controller/controller.h"
#include "app/fenster/hauptfenster.h"
#include <QWindow>
#include "ui/widgets/tray.h"
#include "app/verdrahtung/nachbarn.h"
#include "core/branding.h"
#include "core/json_wert.h"
#include "core/meldungen.h"

namespace quorvel::controller {
namespace {

std::string t(const std::string& key) { return verdrahtung::nachbarn::alle().oberflaeche.t(key, {}); }

std::string t_oder(const std::string& key, const std::string& fallback) {
  auto& ui = verdrahtung::nachbarn::alle().oberflaeche;
  return ui.hat(key) ? ui.t(key, {}) : fallback;
}

// The legal mask stands over the set-up until a signed-in account accepts
// the current terms. It says nothing of dictation and covers the set-up's
// own hint, so a press under it gets the reason a refused dictation gives.
// False when the terms are not what holds the start back.
bool bedingungen_hinweis(Controller& c) {
  try {
    c.require_legal_proof();
    return false;
  } catch (const LegalProofMissing&) {
    if (c.zugang_luecke() != "rechtsbestaetigung") return false;
  } catch (...) {
    return false;
  }
  verdrahtung::log_zeile("diktat", "Aufnahmestart abgelehnt: es fehlt: rechtsbestaetigung");
  try {
    Q_EMIT c.sig_error(QString::fromStdString(t("diktat.fehler.rechtsbestaetigung")));
  } catch (...) {
  }
  try {
    if (fenster::Hauptfenster* fenster = c.window()) fenster->show_legal_gate();
  } catch (...) {
  }
  return true;
}

}  // namespace

LegalProofMissing::LegalProofMissing()
    : std::runtime_error("Rechtsbestätigung fehlt. Keine Verarbeitung oder Zustellung.") {}

void Controller::require_legal_proof() const {
  // The same gate as the injector's, so the start's seam decides for both.
  const bool bewiesen = bausteine_.legal_guard ? bausteine_.legal_guard()
                                               : account::legal_acceptance::local_access_allowed();
  if (!bewiesen) throw LegalProofMissing();
}

void Controller::on_ptt_pressed() {
  if (!bereit()) {
    set_ptt_active_hint(true);
    if (!bedingungen_hinweis(*this) && !einrichtung_vorn()) aufnahme_einrichtung_hinweis();
    return;
  }
  if (ki_original_bei_taste()) return;
  if (lage_.paused || lage_.busy || capture_ || recorder() || lage_.diktat_schliesst) {
    if (lage_.busy) tastendruck_waehrend_verarbeitung();
    return;
  }
  lage_.discord_ptt_held = true;
  discord_quelle_ = "ptt";
  if (!json_wert::wahr(config_->get("discord_automute", false))) set_ptt_active_hint(true);
  bausteine_.aufnahme.start_recording(*this);
}

void Controller::on_ptt_released() {
  lage_.discord_ptt_held = false;
  if (lage_.discord_pending && discord_quelle_ == "ptt") lage_.discord_cancelled = true;
  set_ptt_active_hint(false);
  if (!recorder()) {
    verdrahtung::log_zeile("diktat", "Loslassen ohne laufende Aufnahme, nichts zu beenden");
    return;
  }
  bausteine_.aufnahme.finish_recording(*this);
}

void Controller::on_toggle() {
  if (!bereit()) {
    if (!bedingungen_hinweis(*this) && !einrichtung_vorn()) aufnahme_einrichtung_hinweis();
    return;
  }
  if (ki_original_bei_taste()) return;
  if (lage_.paused || capture_) return;
  if (lage_.discord_pending) {
    lage_.discord_cancelled = true;
    return;
  }
  if (recorder()) {
    bausteine_.aufnahme.finish_recording(*this);
    return;
  }
  if (!lage_.busy && !lage_.diktat_schliesst) {
    discord_quelle_ = "toggle";
    bausteine_.aufnahme.start_recording(*this);
  } else if (lage_.busy) {
    tastendruck_waehrend_verarbeitung();
  }
}

// "start" and "stop" act only when needed and never reverse the state; the
// others pass the toggle's gates.
void Controller::on_extern(const std::string& befehl) {
  verdrahtung::log_zeile("extern", befehl);
  if (befehl == "show") {
    show_window();
    return;
  }
  const bool laeuft = recorder() != nullptr;
  if ((befehl == "start" && laeuft) || (befehl == "stop" && !laeuft)) return;
  if (befehl == "toggle" || befehl == "start" || befehl == "stop") on_toggle();
}

// The hook has stopped itself; a recording must not hang without a release.
void Controller::on_hotkey_storm() {
  if (lage_.discord_pending) lage_.discord_cancelled = true;
  if (recorder()) bausteine_.aufnahme.finish_recording(*this);
  tray_->notify(branding::APP_NAME, t("main.hotkey_storm"));
}

// A key press during processing is never silent.
void Controller::tastendruck_waehrend_verarbeitung() {
  if (bausteine_.aufnahme.abbrich_nachbesserung(*this)) {
    Q_EMIT sig_preview(QString::fromStdString(
        t_oder("main.nachbesserung.abbruch", "Nachbesserung abgebrochen, der Text kommt gleich ohne sie.")));
    return;
  }
  const QString satz = QString::fromStdString(t("main.noch_beschaeftigt"));
  Q_EMIT sig_preview(satz);
  Q_EMIT sig_balkentext(satz);
  verdrahtung::log_zeile("diktat", "Tastendruck waehrend der Verarbeitung: Hinweis 'noch beschaeftigt' gezeigt");
}

bool Controller::ki_original_bei_taste() {
  try {
    if (!lage_.busy || !lage_.ki_original_request) return false;
    _on_ki_original_request();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void Controller::set_ptt_active_hint(bool an) noexcept {
  try {
    if (fenster::Hauptbruecke* b = window_->backend()) b->setPttActive(an);
  } catch (...) {
  }
}

// A setup that stands in front with the focus explains itself; anywhere else
// a refused recording needs a visible reason.
bool Controller::einrichtung_vorn() const noexcept {
  try {
    const QWindow* welcome = window_->welcome();
    fenster::Hauptbruecke* b = window_->backend();
    return welcome && welcome->isVisible() && welcome->isActive() && b && b->onboardingVisible();
  } catch (...) {
    return false;
  }
}

void Controller::aufnahme_einrichtung_hinweis() {
  verdrahtung::log_zeile("diktat", "Aufnahmestart abgelehnt: Einrichtung nicht abgeschlossen");
  const std::string text = t("main.record.setup_pending");
  bool gezeigt = false;
  try {
    gezeigt = window_->show_setup_hint(text);
  } catch (...) {
  }
  if (gezeigt) return;
  try {
    banner(text, BannerArt{.dauerhaft = false, .quelle = "einrichtung", .stufe = std::string(meldungen::SCHLIMM)});
  } catch (...) {
  }
  try {
    window_->bring_to_front();
  } catch (...) {
  }
}

}  // namespace quorvel::controller
