#include "account/konto_stand.h"
#include "app/controller/controller.h"
#include "app/diktat/diktatlauf.h"
#include "app/fenster/hauptfenster.h"
#include "core/json_wert.h"
#include "watch/verbrauch.h"

namespace quorvel::controller {

void Controller::lb_token_geben(const Json& stand) {
  if (window_) window_->set_lb_token(account::access_token(stand));
}

void Controller::_sync_account_settings() {
  try {
    if (fenster::Hauptbruecke* b = bruecke()) b->syncSettings();
  } catch (...) {
  }
}

void Controller::_verbrauch_buchen(double dauer, double ton_s, const std::string& code,
                                   const diktat::Diktatlauf& lauf) {
  const auto einstellung = [this](const char* name) { return json_wert::text_oder_leer(config_->get(name, "")); };
  verbrauch::diktat_fertig(verbrauch::DiktatFertig{
      .warte_s = dauer,
      .ton_s = ton_s,
      .code = code,
      .kaltstart = lauf.kaltstart.load(),
      .neuversuche = diktat_neuversuche(),
      .geraet = verbrauch::geraet_von(einstellung("backend"), einstellung("engine_variant")),
      .modell = einstellung("model_size"),
  });
}

}  // namespace quorvel::controller
