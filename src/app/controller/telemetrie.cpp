// What each dictation books into the performance telemetry: compute time per
// started 30-second window, the total wait with its end code, failures apart
// from slowness. The books belong to one recogniser configuration, so every
// recording binds the tracker to the settings in force and keeps it for its
// own bookings, even when a settings change brings a new tracker meanwhile.
#include <QMetaObject>

#include "app/verdrahtung/app_log.h"
#include "app/controller/controller.h"
#include "app/fenster/hauptbruecke.h"
#include "models/asr_policy.h"
#include "models/optimizer.h"
#include "models/perf_tracker.h"

namespace quorvel::controller {

std::shared_ptr<telemetry::PerfTracker> Controller::_messbuch() const {
  if (auto gepinnt = aufnahme_perf_.load()) return gepinnt;
  return perf_.load();
}

void Controller::_messkontext_binden() {
  try {
    auto perf = perf_.load();
    if (!perf) return;
    perf->bind_context(*config_);
    aufnahme_perf_.store(std::move(perf));
  } catch (...) {
    verdrahtung::log_internal("messkontext", std::current_exception());
  }
}

void Controller::_perf_datei_abgleichen(const config::Quelle& data) {
  const auto perf = perf_.load();
  if (!perf) return;
  const auto pfad = asr_policy::perf_path(data);
  if (perf->path() != pfad) perf_.store(bausteine_.verwaltung.telemetrie(data));
}

void Controller::_verbuche_diktat(double compute_s, long long fenster) noexcept {
  try {
    if (const auto buch = _messbuch()) {
      buch->record_transcribe(std::max(compute_s, 0.0),
                              static_cast<double>(std::max(fenster, 1LL)) * optimizer::FENSTER_S);
    }
  } catch (...) {
  }
}

void Controller::_verbuche_gesamt(double gesamt_s, const std::string& code) {
  try {
    const auto buch = _messbuch();
    if (!buch) return;
    const auto lauf = eigener_lauf();
    const auto urteil = tor_urteil_.get();
    const auto regel = urteil && urteil->is_object() ? urteil->value("regel", Json("")) : Json("");
    buch->record_gesamt(std::max(gesamt_s, 0.0), {.code = code,
                                                  .kaltstart = lauf && lauf->kaltstart.load(),
                                                  .neuversuche = diktat_neuversuche(),
                                                  .tor_regel = regel.is_string() ? regel.get<std::string>() : ""});
  } catch (...) {
  }
}

void Controller::_verbuche_fehlschlag() noexcept {
  try {
    if (const auto perf = perf_.load()) perf->record_transcribe(0.0, 0.0, true);
  } catch (...) {
  }
}

void Controller::_mitlauf_stand_melden() noexcept {
  try {
    fenster::Hauptbruecke* b = bruecke();
    if (!b) return;
    // The brake may pull the switch from the live worker; the page is told
    // on the interface thread, and not at all once the bridge is gone.
    QMetaObject::invokeMethod(b, [b] { b->meldeMitlaufStand(); }, Qt::AutoConnection);
  } catch (...) {
  }
}

}  // namespace quorvel::controller
