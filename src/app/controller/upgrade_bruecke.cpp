// The recogniser upgrade service handed to the main window's bridge: the
// pages read its records there and ask for start, cancel and rollback.

#include "app/controller/controller.h"
#include "app/fenster/hauptbruecke.h"
#include "models/asr_upgrade/asr_upgrade.h"

namespace quorvel::controller {

void Controller::upgrade_an_bruecke() {
  asr_upgrade::UpgradeService* dienst = pelko_upgrade_.get();
  if (fenster::Hauptbruecke* b = bruecke()) {
    b->set_pelko_upgrade(dienst);
    // Until the app update job takes its share of the records as well.
    dienst->set_changed([b](const asr_upgrade::Status& info) { b->set_pelko_upgrade_info(info); });
    // The service decides whether a request has an effect.
    connect(b, &fenster::Hauptbruecke::pelkoUpgradeRequested, this, [dienst] { dienst->start(); });
    connect(b, &fenster::Hauptbruecke::pelkoUpgradeCancelRequested, this, [dienst] { dienst->cancel(); });
    connect(b, &fenster::Hauptbruecke::pelkoUpgradeRollbackRequested, this, [dienst] { dienst->rollback(); });
  }
  dienst->refresh_quote();
}

}  // namespace quorvel::controller
