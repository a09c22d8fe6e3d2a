// The controller's side of the app update job: the job made at start with
// the controller's operations, the hand-over of the install step under the
// recogniser guard, the readiness after the restart, the upgrade service's
// records for window and job, and the package hand-over at quit.

#include <cstdlib>

#include "app/verdrahtung/app_log.h"
#include "app/controller/controller.h"
#include "app/fenster/hauptbruecke.h"
#include "app/verdrahtung/zeitgeber.h"
#include "core/erststart.h"
#include "core/json_wert.h"
#include "core/version.h"
#include "ui/widgets/i18n.h"

namespace quorvel::controller {

void Controller::app_update_einrichten() {
  grossbild_einrichten();
  if (bausteine_.update_auftrag) {
    app_update::AppUpdate::Optionen o;
    o.is_busy = [this] { return _asr_busy(); };
    o.ensure_ready = [this](const app_update::AppUpdate::Abbruchwarten& abgebrochen) { _asr_update_ready(abgebrochen); };
    o.begin_handoff = [this](const std::function<void()>& schritt) { return _asr_begin_update(schritt); };
    o.t = [](std::string_view key) { return ui::i18n::t(key); };
    o.uhr = bausteine_.uhr;
    // The job's native display would take `bild_anfrage_`; this build has none.
    app_update_ = std::make_unique<app_update::AppUpdate>(
        *config_, [this] { return updater_.load(); }, *pelko_upgrade_, version::VERSION, std::move(o));
    if (fenster::Hauptbruecke* b = bruecke()) b->set_app_update(app_update_.get());
  }
  // The service's records go to the window and the job from now on. Its
  // first quote is already being made on a worker, which may report at any
  // moment: the job has to stand before.
  pelko_upgrade_->set_changed([this](const asr_upgrade::Status& info) { _model_update_changed(info); });
  if (!app_update_) return;
  geschuetzt("update_auftrag", [this] {
    app_update_->adopt_installed_update(json_wert::text_oder_leer(config_->get(erststart::K_UPDATE_FERTIG, "")));
    app_update_->adopt_pending_pelko();
  });
  geschuetzt("update_auftrag", [this] { app_update_->adopt_rueckkehr(); });
  // On the first turn of the event loop, once the main window stands.
  zeitgeber_->spaeter(0, [this] { geschuetzt("update_auftrag", [this] { app_update_->resume(); }); });
}

bool Controller::_asr_begin_update(const std::function<void()>& action) {
  std::scoped_lock guard(asr_guard_);
  if (_asr_busy()) return false;
  action();
  return true;
}

void Controller::_asr_update_ready(const app_update::AppUpdate::Abbruchwarten& cancelled) {
  while (_asr_busy()) {
    if (cancelled(app_update::AppUpdate::TAKT)) return;
  }
  {
    auto halter = infer_lock_.vorrang();
    if (cancelled(platform::Micros{0})) return;
    if (auto e = engine_.load()) e->ensure_loaded();
  }
  _asr_cleanup_retry();
}

void Controller::_model_update_changed(const asr_upgrade::Status& info) {
  if (fenster::Hauptbruecke* b = bruecke()) b->set_pelko_upgrade_info(info);
  if (app_update_) app_update_->model_changed(info);
}

bool Controller::_update_uebergabe_laeuft() const {
  if (!app_update_) return false;
  const std::string phase = json_wert::text_oder_leer(app_update_->info().value("phase", Json("")));
  return phase == "install" || phase == "restart";
}

bool Controller::update_laeuft() const {
  if (!app_update_) return false;
  const Json job = app_update_->job();
  if (!job.is_object() || job.empty()) return false;
  const std::string phase = json_wert::text_oder_leer(job.value("phase", Json("")));
  return phase != "ready" && phase != "cancelled";
}

void Controller::_update_beenden_anfordern() {
  if (fenster::Hauptbruecke* b = bruecke()) {
    Q_EMIT b->updateExitRequested();
    return;
  }
  QMetaObject::invokeMethod(this, [this] { _quit(); }, Qt::QueuedConnection);
}

void Controller::update_beim_beenden() noexcept {
  try {
    const auto updater = updater_.load();
    if (!updater || !_update_still_erlaubt()) return;
    const char* nach_fehler = std::getenv("QUORVEL_UPDATE_NACH_FEHLER");
    if (nach_fehler && *nach_fehler) return;
    if (!_update_einspiel_grund().empty()) return;
    updater->apply_on_exit();
  } catch (...) {
    // The package stays fetched for the next quit.
  }
}

}  // namespace quorvel::controller
