// The new version's side of a job: the jobs it makes itself after the
// restart, the resumption with the native display, the worker that
// activates the model, runs the return and waits for the recogniser, and
// the hand-over to the program's own update view.

#include "update/app_update/app_update.h"
#include "models/asr_policy.h"

namespace quorvel::app_update {

bool AppUpdate::uebernehmen(Json neu) {
  std::lock_guard l(lock);
  job_ = std::move(neu);
  store->write(job_);
  return true;
}

bool AppUpdate::adopt_installed_update(const std::string& receipt_version) {
  if (receipt_version != current_version) return false;
  if (!job().empty() || asr_policy::profile(cfg) != asr_policy::LEGACY || !asr_policy::auto_upgrade_allowed(cfg)) {
    return false;
  }
  Json neu = neuer_auftrag(current_version, true, "restart");
  neu["adopted"] = true;
  return uebernehmen(std::move(neu));
}

bool AppUpdate::adopt_pending_pelko() {
  const Tupel ziel = version_tuple(current_version);
  if (ziel.empty() || running_.load() || asr_policy::profile(cfg) != asr_policy::LEGACY ||
      !asr_policy::auto_upgrade_allowed(cfg) || upgrade.info().busy) {
    return false;
  }
  const Json vorhanden = job();
  if (!vorhanden.empty() && version_tuple(vorhanden.value("version", Json())) >= ziel) return false;
  Json neu = neuer_auftrag(current_version, true, "restart");
  neu["adopted"] = true;
  neu["auto"] = true;
  return uebernehmen(std::move(neu));
}

bool AppUpdate::adopt_rueckkehr() {
  const Tupel ziel = version_tuple(current_version);
  if (ziel.empty() || running_.load() || !asr_policy::rueckkehr_patch(cfg) || upgrade.info().busy) return false;
  Json auftrag = store->read();
  const Tupel version = version_tuple(auftrag.value("version", Json()));
  if (ja(auftrag, "rueckkehr") && version >= ziel) return false;
  const std::string phase = text_von(auftrag, "phase");
  if (!auftrag.empty() && version == ziel && phase != "ready" && phase != "cancelled" && phase != "error") {
    // The update that brought this version carries the return.
    auftrag["includes_pelko"] = false;
    auftrag["rueckkehr"] = true;
    auftrag["auto"] = true;
  } else {
    auftrag = neuer_auftrag(current_version, false, "restart");
    auftrag["adopted"] = true;
    auftrag["auto"] = true;
    auftrag["rueckkehr"] = true;
  }
  return uebernehmen(std::move(auftrag));
}

bool AppUpdate::resume(bool retry) {
  std::lock_guard l(lock);
  if (running_.load()) return false;
  job_ = store->read();
  const std::string phase = text_von(job_, "phase");
  if (job_.empty() || phase == "ready" || phase == "cancelled") return false;
  if (ja(job_, "includes_pelko") && !asr_policy::NEUES_PELKO_AUSGELIEFERT()) {
    // This build no longer brings the model; the rest of the job stands.
    job_["includes_pelko"] = false;
    if (phase == "error") {
      job_["phase"] = "cancelled";
      try {
        store->write(job_);
      } catch (const std::system_error&) {
        // Still "error" in the file: the next start closes it the same way.
      }
      return false;
    }
  }
  zurueck_ = ja(job_, "rueckkehr");
  zeigt_ = ja(job_, "includes_pelko") || zurueck_;
  const std::string fehlertext = text("update.failed.sub");
  if (phase == "error" && !retry) {
    _emit("error", {{"active", true}, {"includes_pelko", zeigt_}, {"error", fehlertext}, {"progress_known", false}});
    return false;
  }
  const Tupel version = version_tuple(job_.value("version", Json()));
  if (version.empty() || version_tuple(current_version) < version) return false;
  if (ja(job_, "includes_pelko") && !_valid_model()) {
    _error();
    return false;
  }
  cancelled.loeschen();
  running_ = true;
  _uebergabe_moeglich = true;
  if (zurueck_) rueckkehr_gezeigt_ = true;
  _emit(zeigt_ ? "model_check" : "restart", {{"active", true}, {"includes_pelko", zeigt_}, {"error", ""}});
  if (bridge) {
    try {
      bridge->attach(job_);
      if (ja(job_, "adopted")) {
        // No old version started a display for a job made after the restart.
        bridge->start(job_);
        job_.erase("adopted");
        store->write(job_);
      }
    } catch (...) {
      _error(std::current_exception());
      return false;
    }
  }
  _start_heartbeat();
  _thread = starten([this] { work(); });
  return true;
}

void AppUpdate::work() {
  try {
    if (ja(job(), "includes_pelko") && asr_policy::profile(cfg) != asr_policy::FULL) {
      _stage();
      upgrade._await_activation();
      if (cancelled.gesetzt() || upgrade.info().state != "ready") throw Auftragsfehler("Pelko konnte nicht starten");
    }
    if (zurueck_) {
      _zurueck();
      if (cancelled.gesetzt()) return;
    }
    if (ensure_ready) {
      _emit(zeigt_ ? "model_load" : "restart");
      ensure_ready([this](platform::Micros dauer) { return cancelled.warten(dauer); });
    }
    if (cancelled.gesetzt()) return;
    running_ = false;
    _emit("ready", {{"active", false}}, true);
    if (bridge) bridge->finish();
  } catch (...) {
    // After a cancel or suspend a failure is no error; _error stays silent.
    _error(std::current_exception());
  }
}

void AppUpdate::_zurueck() {
  if (!asr_policy::rueckkehr_patch(cfg)) return;
  if (!upgrade.rueckkehr()) throw Auftragsfehler("Pelko-Rückkehr nicht gestartet");
  for (;;) {
    if (cancelled.warten(TAKT)) return;
    const std::string zustand = upgrade.info().state;
    if (zustand == "ready") return;
    if (zustand == "error" || zustand == "idle") throw Auftragsfehler("Pelko-Rückkehr gescheitert");
  }
}

bool AppUpdate::overlay_sichtbar() {
  {
    std::lock_guard l(lock);
    if (!running_.load() || !_uebergabe_moeglich || !bridge) return false;
    _uebergabe_moeglich = false;
  }
  asr_upgrade::protokoll("anzeige: eigene Anzeige sichtbar, natives Fenster wird beendet");
  try {
    bridge->finish();
  } catch (const std::system_error&) {
    // The native window then ends with the job.
  }
  return true;
}

}  // namespace quorvel::app_update
