// The ways back from large-v3: the user's rollback to the settings the last
// switch replaced, and the one-time automatic return to the previous model.
// Both fetch what the earlier recogniser needs while the current one keeps
// serving, then switch the way the upgrade does.

#include "models/asr_upgrade/asr_upgrade.h"

namespace quorvel::asr_upgrade {

bool UpgradeService::rueckkehr() {
  std::optional<Patch> patch = asr_policy::rueckkehr_patch(cfg);
  if (!patch) return false;
  if (!rollback(std::move(patch))) return false;
  protokoll(RUECKKEHR_TEXT);
  return true;
}

bool UpgradeService::rollback(std::optional<Patch> patch) {
  std::lock_guard lock(_lock);
  if (info().busy || _thread.laeuft()) return false;
  if (!patch) {
    if (!info().can_rollback) return false;
    const Json vorher = cfg.get("asr_previous", Json::object());
    const Json profil = vorher.is_object() ? vorher.value("asr_profile", Json()) : Json();
    if (profil != asr_policy::FULL && profil != asr_policy::LEGACY) return false;
    patch = Patch::object();
    for (const char* key : asr_policy::SNAPSHOT_KEYS) {
      if (vorher.contains(key)) (*patch)[key] = vorher[key];
    }
    _rueckkehr_laeuft = false;
  } else {
    _rueckkehr_laeuft = true;
  }
  _cancel.loeschen();
  _rollback_patch = patch;
  _done = 0;
  _total = 0;
  _operation = _context();
  _publish("download");
  _thread = faeden_.starten([this, patch = std::move(*patch)]() mutable { restore(std::move(patch)); });
  return true;
}

void UpgradeService::restore(Patch patch) {
  try {
    hooks_.provision(ziel(patch), bericht());
    // An accepted cancel has already published "idle".
    if (_cancel.gesetzt()) return;
    {
      std::lock_guard lock(_lock);
      _pending = patch;
    }
    _publish("waiting");
    _await_activation();
  } catch (const std::exception&) {
    if (_cancel.gesetzt()) {
      _publish("idle");
    } else {
      _failure(std::current_exception());
    }
  }
}

}  // namespace quorvel::asr_upgrade
