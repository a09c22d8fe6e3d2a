// Update reports: the outcome of the last install attempt, found at start,
// and every update event go to the maker's update service from one sender
// whose workers the controller owns.
#include "app/verdrahtung/app_log.h"
#include "app/controller/controller.h"
#include "core/json_wert.h"
#include "core/version.h"
#include "update/richtlinie_auswertung.h"
#include "update/update_bericht.h"

namespace quorvel::controller {

update_bericht::Zugang Controller::bericht_zugang() {
  return update_bericht::Zugang{
      .konto = [this] { return bausteine_.konto_laden(); },
      .jetzt = {},
  };
}

bool Controller::_bericht_senden(const richtlinie_auswertung::Bericht& b) const {
  return berichte_.senden(*config_, b.ergebnis, b.von, b.nach,
                          update_bericht::Optionen{
                              .code = b.code,
                              .richtlinie = b.richtlinie,
                              .sende = {},
                              .warten = false,
                              .einmalig = b.einmalig,
                          });
}

void Controller::_update_bericht(const std::string& ergebnis, const std::string& nach, const std::string& code,
                                 const std::string& richtlinie_id, bool einmalig) const noexcept {
  if (const auto r = richtlinie()) {
    r->update_bericht(ergebnis, nach, code, richtlinie_id, einmalig);
    return;
  }
  // Before the policy's evaluation exists (the start-up check): no policy
  // state, so only the id given.
  try {
    _bericht_senden(
        richtlinie_auswertung::Bericht{ergebnis, version::VERSION, nach, code, richtlinie_id, einmalig});
  } catch (const std::exception&) {
    verdrahtung::log_internal("update_bericht", std::current_exception());
  }
}

void Controller::_update_versuch_melden() noexcept {
  try {
    const Json antwort = update_bericht::versuch_pruefen(*config_, version::VERSION);
    const std::string ergebnis = json_wert::text_oder_leer(antwort.value("ergebnis", Json("")));
    if (ergebnis.empty()) return;
    _update_bericht(ergebnis, json_wert::text_oder_leer(antwort.value("nach", Json(""))),
                    json_wert::text_oder_leer(antwort.value("code", Json(""))));
  } catch (const std::exception&) {
    verdrahtung::log_internal("update_versuch", std::current_exception());
  }
}

}  // namespace quorvel::controller
