// From the user's agreement to the switch: the preparation on a worker of
// its own while the running recogniser keeps serving, the wait for a moment
// without dictation, the controller's exclusive switch, the removal of the
// files it replaced, and the cancel.

#include <system_error>

#include "models/asr_upgrade/asr_upgrade.h"

namespace quorvel::asr_upgrade {

downloader::Progress UpgradeService::bericht() {
  downloader::Progress report;
  report.report = [this](std::int64_t done, std::int64_t total) { _progress(done, total); };
  report.phase = [this](const std::string& name) { _phase(name); };
  report.verify = [this](std::int64_t done, std::int64_t total) { _verify_progress(done, total); };
  return report;
}

void UpgradeService::speichern(const std::string& key, const std::string& wert) {
  if (hooks_.save) {
    hooks_.save(Json{{key, wert}});
    return;
  }
  if (std::error_code fehler = cfg.save()) throw std::system_error(fehler, "Einstellungen nicht gespeichert");
}

bool UpgradeService::start() {
  std::lock_guard lock(_lock);
  if (info().busy || _thread.laeuft() || !info().available) return false;
  _cancel.loeschen();
  _publish("download");
  _thread = faeden_.starten([this] { _background(); });
  return true;
}

void UpgradeService::_background() {
  // `start` has cleared the cancel event under the lock; clearing it again
  // here would undo a cancel accepted before this worker got going.
  prepare_inline(false);
  _await_activation();
}

void UpgradeService::prepare_inline(bool reset_cancel) {
  {
    std::lock_guard lock(_lock);
    if (reset_cancel) _cancel.loeschen();
    _rollback_patch.reset();
    _operation = _context();
    _pending.reset();
    _done = 0;
    _total = 0;
  }
  try {
    if (_cancel.gesetzt()) return _publish("idle");
    cfg.set("asr_upgrade_approved", asr_policy::UPGRADE_ID);
    speichern("asr_upgrade_approved", asr_policy::UPGRADE_ID);
    _publish("download");
    const Patch patch = asr_policy::activation_patch(cfg);
    Json ziel_daten = ziel(patch);
    {
      std::lock_guard lock(_lock);
      if (_runtime_variant && !_runtime_variant->empty()) ziel_daten["asr_runtime_variant"] = *_runtime_variant;
    }
    if (_cancel.gesetzt()) return _publish("idle");
    hooks_.provision(ziel_daten, bericht());
    if (_cancel.gesetzt()) return _publish("idle");
    {
      std::lock_guard lock(_lock);
      _pending = patch;
    }
    _publish("waiting");
  } catch (const std::exception&) {
    if (_cancel.gesetzt()) {
      _publish("idle");
    } else {
      _failure(std::current_exception());
    }
  }
}

void UpgradeService::_await_activation() {
  for (;;) {
    if (_cancel.warten(WARTE_TAKT)) return;
    {
      std::lock_guard lock(_lock);
      if (!_pending) return;
    }
    if (activate_pending()) return;
  }
}

bool UpgradeService::activate_pending() {
  Patch patch;
  {
    std::lock_guard lock(_lock);
    if (!_pending || _cancel.gesetzt()) return false;
    if (_context() != _operation) {
      _pending.reset();
      _failure(std::make_exception_ptr(std::runtime_error("")));
      return false;
    }
    if (hooks_.is_busy() || !asr_policy::upgrade_allowed(cfg)) return false;
    patch = std::move(*_pending);
    _pending.reset();
    schalten_ = true;
  }
  try {
    _publish("loading");
    hooks_.activate(patch);
    if (hooks_.cleanup && (asr_policy::profile(cfg) == asr_policy::FULL || !asr_policy::NEUES_PELKO_AUSGELIEFERT())) {
      _publish("cleanup");
      try {
        hooks_.cleanup();
      } catch (const std::exception&) {
        // Files not yet removed stay for the next run; the switch stands.
      }
    }
    bool rueckkehr_fertig = false;
    {
      std::lock_guard lock(_lock);
      rueckkehr_fertig = _rueckkehr_laeuft;
      _rueckkehr_laeuft = false;
    }
    if (rueckkehr_fertig) {
      cfg.set("asr_rueckkehr", asr_policy::RUECKKEHR_ID);
      try {
        speichern("asr_rueckkehr", asr_policy::RUECKKEHR_ID);
      } catch (const std::exception&) {
        // The mark stays in memory and reaches the disk with the next save.
      }
    }
    {
      std::lock_guard lock(_lock);
      schalten_ = false;
      _publish("ready");
      _rollback_patch.reset();
    }
    refresh_quote();
    return true;
  } catch (const ActivationBusy&) {
    std::lock_guard lock(_lock);
    _pending = std::move(patch);
    schalten_ = false;
    _publish("waiting");
    return false;
  } catch (const std::exception&) {
    {
      std::lock_guard lock(_lock);
      schalten_ = false;
    }
    _failure(std::current_exception());
    return false;
  }
}

bool UpgradeService::cancel() {
  {
    std::lock_guard lock(_lock);
    if (_state == "loading" || _state == "cleanup" || schalten_) return false;
    _cancel.setzen();
    _pending.reset();
    _rollback_patch.reset();
  }
  _publish("idle");
  return true;
}

}  // namespace quorvel::asr_upgrade
