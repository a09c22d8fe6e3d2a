// The engine side of the first-run set-up: whether it is still pending, and
// the return from large-v3 of a user who does not dictate yet, applied as a
// plain settings change because the set-up fetches the model itself.
#include "account/konto_stand.h"
#include "app/fenster/hauptbruecke.h"
#include "app/fenster/hauptfenster.h"
#include "app/verdrahtung/app_log.h"
#include "app/controller/controller.h"
#include "core/json_wert.h"
#include "models/asr_policy.h"

namespace quorvel::controller {

bool Controller::_einrichtung_offen() const noexcept {
  // Without the bridge the global flag counts, and a missing one means a
  // finished set-up.
  try {
    if (const fenster::Hauptbruecke* b = bruecke()) return !b->_is_onboarded_here();
    return !json_wert::wahr(config_->get("onboarded", true));
  } catch (...) {
    return false;
  }
}

void Controller::_einrichtung_nach_anmeldung() {
  // An account that has not set up this PC gets the set-up; signing out
  // (no key) or an account already set up here changes nothing.
  try {
    fenster::Hauptbruecke* b = bruecke();
    const std::string key = account::account_key(account::email(bausteine_.konto_laden()));
    if (!b || key.empty() || b->_is_onboarded_here(key)) return;
    verdrahtung::log_zeile("einrichtung", "Konto ohne Einrichtung auf diesem PC, Einrichtung startet");
    window_->show_onboarding();
  } catch (...) {
    verdrahtung::log_internal("einrichtung_nach_anmeldung", std::current_exception());
  }
}

bool Controller::_rueckkehr_in_der_einrichtung() {
  if (!_einrichtung_offen()) return false;
  config::Config& cfg = *config_;
  const auto patch = asr_policy::rueckkehr_patch(cfg);
  if (!patch) return false;
  {
    auto tx = cfg.transaction();
    for (const auto& [key, wert] : patch->items()) cfg.set(key, wert);
    cfg.set("asr_rueckkehr", asr_policy::RUECKKEHR_ID);
    cfg.save();
  }
  engine_tauschen(std::shared_ptr<recogniser::Recogniser>(bausteine_.verwaltung.build_engine(cfg)));
  verdrahtung::log_zeile("modell", "Rückkehr auf bisheriges Pelko während der Einrichtung, ohne Fenster");
  return true;
}

}  // namespace quorvel::controller
