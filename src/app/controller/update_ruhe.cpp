// A fetched update is applied while the program runs only in a quiet
// moment: nobody dictates, nothing forbids disturbing, no window shows and
// the user has not touched mouse or keyboard for ten minutes. The restart
// that follows carries its note across to the next start, which then shows
// no window.
#include <QQuickWindow>

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "app/controller/controller.h"
#include "app/fenster/hauptfenster.h"
#include "core/json_wert.h"
#include "update/richtlinie_auswertung.h"
#include "update/update_schonend.h"
#include "watch/nicht_stoeren.h"
#include "watch/ruhefenster.h"

namespace quorvel::controller {
namespace {

// Every setting read on its own and forgivingly: one unreadable value never
// drops the other reasons (an unreadable pause end is no pause, an
// unreadable minimum the standard one, an unreadable mode "auto").
update_schonend::Vorbehalt vorbehalt(const config::Config& cfg, bool kritisch) {
  const auto minimum = json_wert::als_ganzzahl(cfg.get("update_akku_min", update_schonend::AKKU_MIN_STANDARD));
  return update_schonend::Vorbehalt{
      .pause_bis = json_wert::als_zahl(cfg.get("update_pause_bis", 0)).value_or(0.0),
      .akku_min_pct = update_schonend::akku_min(minimum ? std::optional<double>(static_cast<double>(*minimum))
                                                        : std::nullopt),
      .kritisch = kritisch,
  };
}

std::string laden_modus(const config::Config& cfg) {
  const auto wert = cfg.get("update_laden", "auto");
  return update_schonend::modus_laden(wert.is_string() ? wert.get<std::string>() : std::string());
}

}  // namespace

void Controller::update_zeile(const std::string& zeile) noexcept {
  std::printf("%s\n", zeile.c_str());
  std::fflush(stdout);
}

void Controller::update_speichern() {
  if (const std::error_code ec = config_->save()) throw std::system_error(ec);
}

void Controller::_update_ruhe_tick() noexcept {
  try {
    if (!_update_still_erlaubt()) return;
    // After a failed update every quiet moment would try it again.
    if (const char* nach_fehler = std::getenv("QUORVEL_UPDATE_NACH_FEHLER"); nach_fehler && *nach_fehler) return;
    _update_nachladen();
    // Before measuring quietness, which would otherwise be wasted.
    const auto updater = updater_.load();
    if (!updater || !updater->paket_bereit()) return;
    if (!_update_einspiel_grund().empty()) return;
    if (!_update_ruhe_grund().empty()) return;
    _spiele_update_still_ein();
  } catch (const std::exception& e) {
    update_zeile(std::string("[update] stiller Moment nicht pruefbar: ") + e.what());
  } catch (...) {
    update_zeile("[update] stiller Moment nicht pruefbar: unbekannter Fehler");
  }
}

void Controller::_update_nachladen() {
  const auto updater = updater_.load();
  if (!updater || !updater->pending() || updater->downloaded()) return;
  if (!_update_laden_grund().empty()) return;
  updater->download_quiet();
}

std::string Controller::_update_laden_grund() noexcept {
  try {
    const auto updater = updater_.load();
    const bool kritisch = updater && updater->last_critical.load();
    const std::string modus = laden_modus(*config_);
    return update_schonend::warum_nicht_laden(modus, update_schonend::stromlage(), vorbehalt(*config_, kritisch));
  } catch (...) {
    return {};
  }
}

std::string Controller::_update_einspiel_grund() noexcept {
  try {
    const auto updater = updater_.load();
    const bool kritisch = updater && updater->last_critical.load();
    return update_schonend::warum_nicht_einspielen(update_schonend::stromlage(), vorbehalt(*config_, kritisch));
  } catch (...) {
    return {};
  }
}

std::string Controller::_update_ruhe_grund() {
  return ruhefenster::warum_nicht(ruhefenster::Lage{
      .diktat_aktiv = _diktat_aktiv(),
      .nicht_stoeren = nicht_stoeren::stoerung_verboten(),
      .leerlauf_s = nicht_stoeren::leerlauf_sekunden(),
      .app_sichtbar = _app_sichtbar(),
      .mindest_leerlauf_s = ruhefenster::MINDEST_LEERLAUF_S,
  });
}

bool Controller::_diktat_aktiv() const { return lage_.busy.load() || recorder_.load() != nullptr || capture_; }

bool Controller::_app_sichtbar() const noexcept {
  try {
    if (!window_) return false;
    if (window_->isVisible()) return true;
    const QWindow* welcome = window_->welcome();
    return welcome && welcome->isVisible();
  } catch (...) {
    return true;
  }
}

void Controller::_spiele_update_still_ein() {
  if (app_update_) {
    // The job runs the update with its recogniser steps and calls this on
    // its worker once the installer framework has taken over.
    app_update_->start([bote = update_bote_] {
      bote->senden([](Controller& c) {
        c._merke_stillen_neustart(true);
        c._update_beenden_anfordern();
      });
    });
    return;
  }
  // The note must be on disk before the hand-over: the process does not
  // live long after it.
  _merke_stillen_neustart(true);
  const auto updater = updater_.load();
  if (!updater || !updater->apply_quiet_and_restart()) {
    _merke_stillen_neustart(false);
    return;
  }
  update_zeile("[update] stiller Moment genutzt, Update wird beim Neustart eingespielt");
  // The installer framework waits for this process to end.
  _quit();
}

void Controller::_merke_stillen_neustart(bool an) noexcept {
  try {
    config_->set(STILLER_NEUSTART, an);
    update_speichern();
  } catch (const std::exception& e) {
    update_zeile(std::string("[update] Notiz zum stillen Neustart nicht gespeichert: ") + e.what());
  }
}

void Controller::set_richtlinie(std::shared_ptr<richtlinie_auswertung::Auswertung> auswertung) {
  richtlinie_.store(std::move(auswertung));
}

Json Controller::_richtlinie_lage_fuer(const std::string& version) const {
  if (const auto r = richtlinie()) return r->lage_fuer(version);
  return Json{{"art", "keine"}};
}

std::string Controller::_update_mode() const noexcept { return richtlinie_auswertung::update_mode(*config_); }

bool Controller::_update_still_erlaubt() const noexcept {
  if (const auto r = richtlinie()) return r->update_still_erlaubt();
  // Without a policy only the user's own choice lets an update in unasked.
  return _update_mode() == "auto";
}

}  // namespace quorvel::controller
