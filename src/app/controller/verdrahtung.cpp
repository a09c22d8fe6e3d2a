#include <QApplication>

#include "app/verdrahtung/app_log.h"
#include "app/controller/controller.h"
#include "app/verdrahtung/nachbarn.h"
#include "app/fenster/pill_farben.h"
#include "core/json_wert.h"
#include "dictation/triggers/hotkeys/global_hotkeys.h"
#include "overlays/pill/pill.h"
#include "overlays/untertitel/untertitel.h"
#include "update/autostart.h"

namespace quorvel::controller {

// The interface may say it is ready; a bridge that cannot be connected must
// not keep the pill hidden for the whole run.
void Controller::bruecke_verbinden() {
  try {
    fenster::Hauptbruecke* b = window_->backend();
    if (!b) throw std::runtime_error("Fenster ohne Bruecke");
    connect(b, &fenster::Hauptbruecke::welcomeFinished, this, &Controller::mark_ui_ready);
    connect(b, &fenster::Hauptbruecke::rechtsstandChanged, this, &Controller::zugang_pruefen);
    b->set_config(config_.get());
    b->set_angemeldet_abfrage([this] { return zugang_luecke() != "anmelden"; });
    connect(b, &fenster::Hauptbruecke::accountChanged, this, &Controller::_konto_daten_binden);
    connect(b, &fenster::Hauptbruecke::accountChanged, this, &Controller::_einrichtung_nach_anmeldung);
    _konto_daten_binden();
    connect(b, &fenster::Hauptbruecke::onbTestActiveChanged, this, &Controller::on_onb_test_active);
    connect(b, &fenster::Hauptbruecke::engineZustandErfragen, this, &Controller::engine_zustand_melden);
    connect(b, &fenster::Hauptbruecke::perfApplyRequested, this, &Controller::_apply_perf_patch);
    b->set_settings_reader([this] { return config_->kopie(); });
    connect(b, &fenster::Hauptbruecke::accountTransitionChanged, this, &Controller::_preview_account_transition);
    rettung_verbinden(*b);
    update_bruecke_verbinden(*b);
    richtlinie_bruecke_verbinden(*b);
    optimierung_bruecke_verbinden(*b);
    b->set_history(history_.get());
    // The figures again for the account bound now; a bridge that started
    // its timers at construction keeps them.
    b->statistik_starten();
    b->duell_starten();
  } catch (const std::exception&) {
    ui_ready_ = true;
  }
}

void Controller::verdrahten() {
  woerter_verbinden();
  connect(this, &Controller::sig_state, this, [this](const QString& state) { on_state(state.toStdString()); });
  connect(this, &Controller::sig_pill_phase, pill_.get(),
          [this](const QString& state) { pill_->set_state(state.toStdString()); });
  connect(this, &Controller::sig_preview, this, [this](const QString& text) { on_vorschau(text.toStdString()); });
  connect(this, &Controller::sig_brimo_mitladen, this, &Controller::_brimo_mitladen);
  connect(this, &Controller::sig_perf, this, &Controller::_on_perf_decision, Qt::QueuedConnection);
  ui::untertitel::Umgebung umgebung = ui::untertitel::programm_umgebung();
  umgebung.uebersetzung = [](const std::string& key) { return verdrahtung::nachbarn::katalogtext(key); };
  untertitel_ = std::make_unique<ui::untertitel::Untertitel>(pill_.get(), std::move(umgebung));
  connect(this, &Controller::sig_untertitel_teil, this,
          [this](const QString& text) { untertitel_->teil(text.toStdString()); });
  connect(this, &Controller::sig_untertitel_verbessern, this,
          [this](const QString& text) { untertitel_->verbessern(text.toStdString()); });
  connect(this, &Controller::sig_fortschritt, pill_.get(), [this](int fertig, int gesamt) { pill_->set_progress(fertig, gesamt); });
  connect(this, &Controller::sig_balkentext, pill_.get(),
          [this](const QString& text) { pill_->set_progress_note(text.toStdString()); });
  connect(this, &Controller::sig_banner, this, [this](const QString& msg) { on_banner(msg.toStdString()); });
  connect(this, &Controller::sig_diktat_fehler, this, &Controller::on_diktat_fehler);
  connect(this, &Controller::sig_gui, this, [](const std::function<void()>& arbeit) {
    if (arbeit) arbeit();
  });
  connect(hotkeys_.get(), &hotkeys::GlobalHotkeys::ptt_pressed, this, &Controller::on_ptt_pressed);
  connect(hotkeys_.get(), &hotkeys::GlobalHotkeys::ptt_released, this, &Controller::on_ptt_released);
  connect(hotkeys_.get(), &hotkeys::GlobalHotkeys::toggle, this, &Controller::on_toggle);
  connect(hotkeys_.get(), &hotkeys::GlobalHotkeys::storm_detected, this, &Controller::on_hotkey_storm);
  // While the user sets a shortcut, the settings page hears what was pressed.
  hotkeys_->erkannt_verbinden(window_->backend());
  connect(window_.get(), &fenster::Hauptfenster::capture_active, this, &Controller::on_capture);
  connect(window_.get(), &fenster::Hauptfenster::skin_changed, this, [this](const QString& skin, const QString& bg) {
    // A failing step ends the change; what was set before it stays.
    try {
      const bool demo = bereit() && !recorder_.load() && !lage_.busy.load();
      fenster::_on_skin_changed(*pill_, *config_, demo, skin.toStdString(), bg.toStdString());
    } catch (...) {
      verdrahtung::log_internal("skin_changed", std::current_exception());
    }
  });
  meldungen_verbinden();
  // An update may have moved the program's folder, or the user removed the
  // entry: the Run value follows the setting once at every start.
  _autostart_abgleichen("autostart.start", *config_);
}

bool Controller::_autostart_abgleichen(const char* marke, const config::Quelle& cfg) {
  bool schreibfehler = false;
  geschuetzt(marke, [&] {
    const auto befund = autostart::abgleichen(json_wert::wahr(cfg.get("autostart", false)));
    verdrahtung::log_zeile(marke, befund.zeile());
    schreibfehler = befund.grund == autostart::GRUND_SCHREIBFEHLER;
  });
  return schreibfehler;
}

void Controller::mark_ui_ready() {
  if (ui_ready_) return;
  ui_ready_ = true;
  if (last_pill_state_ != "idle") pill_->set_state(pille_zustand(last_pill_state_));
  if (absturz_wartet_) {
    auto [ergebnis, modul, code] = std::move(*absturz_wartet_);
    absturz_wartet_.reset();
    absturz_hinweis_zeigen(ergebnis, modul, code);
  }
}

std::string Controller::pille_zustand(const std::string& state) const {
  if (state == "loading" && !recorder_.load() && !lage_.busy.load()) return "idle";
  return state;
}

}  // namespace quorvel::controller
