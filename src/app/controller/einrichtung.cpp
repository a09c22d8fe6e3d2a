// The engine side of the first-run set-up: whether it is still pending, and
// the return from large-v3 of a user who does not dictate yet, applied as a
// plain settings change because the set-up fetches the model itself.
#include "app/verdrahtung/app_log.h"
#include "app/controller/controller.h"
#include "core/json_wert.h"
#include "models/asr_policy.h"

namespace quorvel::start {

bool Controller::_einrichtung_offen() const noexcept {
  // The bridge cannot tell per account yet; the global flag counts, and a
  // missing one means a finished set-up.
  try {
    return !json_wert::wahr(config_->get("onboarded", true));
  } catch (...) {
    return false;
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
  log_zeile("modell", "Rückkehr auf bisheriges Pelko während der Einrichtung, ohne Fenster");
  return true;
}

}  // namespace quorvel::start
