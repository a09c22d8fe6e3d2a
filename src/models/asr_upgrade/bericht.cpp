// How a phase, a block of download or checksum progress, or a failure
// becomes the published state, a line of the update log and the sentence
// the user reads.

#include <new>

#include "core/config_appdata.h"
#include "core/local_time.h"
#include "core/logdatei.h"
#include "models/asr_upgrade/asr_upgrade.h"
#include "models/downloader/fehler.h"

namespace quorvel::asr_upgrade {

void protokoll(std::string_view text) noexcept {
  try {
    std::string zeile = "[----] update: " + local_time::now("%H:%M:%S") + " ";
    zeile.append(text);
    logdatei::anhaengen(config::appdata_dir() / "quorvel.log", zeile);
  } catch (...) {
    // A lost line never affects the upgrade.
  }
}

void UpgradeService::_publish(const std::string& state, const std::string& error) {
  std::string vorher;
  std::int64_t done = 0;
  std::int64_t total = 0;
  {
    std::lock_guard lock(_lock);
    vorher = _state;
    if (!state.empty()) _state = state;
    _error = error;
    done = _done;
    total = _total;
  }
  if (!state.empty() && state != vorher) {
    std::string text = "modell " + vorher + " -> " + state + " geladen=" + std::to_string(done) + "/" +
                       std::to_string(total);
    if (!error.empty()) text += " fehler=" + error;
    protokoll(text);
  }
  std::function<void(const Status&)> melden;
  {
    std::lock_guard lock(changed_m_);
    melden = changed;
  }
  if (melden) melden(info());
}

void UpgradeService::_progress(std::int64_t done, std::int64_t total) {
  std::optional<Kontext> operation;
  {
    std::lock_guard lock(_lock);
    operation = _operation;
  }
  if (operation && _context() != *operation) _cancel.setzen();
  if (_cancel.gesetzt()) throw model_manager::Abgebrochen();
  std::string zustand;
  {
    std::lock_guard lock(_lock);
    _done = done;
    _total = total;
    zustand = (_state == "verifying" || (total != 0 && done >= total)) ? "verifying" : "download";
    const platform::Micros jetzt = uhr_->now();
    // Whole microseconds: a float difference of two clock readings can fall
    // just short of the interval and swallow a due report.
    if (zustand == _state && jetzt - _publiziert < PUBLIZIER_ABSTAND) return;
    _publiziert = jetzt;
  }
  _publish(zustand);
}

void UpgradeService::_verify_progress(std::int64_t done, std::int64_t total) {
  bool komplett = false;
  {
    std::lock_guard lock(_lock);
    if (total < PRUEFBALKEN_AB) {
      _vdone = 0;
      _vtotal = 0;
      return;
    }
    _vdone = done;
    _vtotal = total;
    komplett = total != 0 && done >= total;
  }
  if (komplett) _publish("verifying");
}

void UpgradeService::_phase(const std::string& state) {
  if (state != "download" && state != "verifying") return;
  {
    std::lock_guard lock(_lock);
    _vdone = 0;
    _vtotal = 0;
  }
  _publish(state);
}

Kontext UpgradeService::_context() {
  std::optional<Patch> rueck;
  {
    std::lock_guard lock(_lock);
    rueck = _rollback_patch;
  }
  const models_catalog::Eintrag* eintrag = nullptr;
  if (rueck) {
    const Json kopie = ziel(*rueck);
    eintrag = &asr_policy::entry(config::ObjektQuelle(kopie));
  } else {
    eintrag = &asr_policy::entry(cfg, true);
  }
  Kontext kontext;
  kontext[0] = eintrag->model_id.empty() ? Json() : Json(eintrag->model_id);
  const char* keys[] = {"backend", "engine_variant", "whispercpp_model", "model", "model_size", "asr_profile"};
  for (std::size_t i = 0; i < 6; ++i) kontext[i + 1] = cfg.get(keys[i], "");
  return kontext;
}

std::string fehlercode(const std::exception_ptr& exc) {
  return downloader::grund_von(exc) == downloader::GRUND_PLATTE_VOLL ? "E-104" : "E-201";
}

void UpgradeService::_failure(const std::exception_ptr& exc) {
  const std::string code = fehlercode(exc);
  bool speicher = false;
  try {
    if (exc) std::rethrow_exception(exc);
  } catch (const std::bad_alloc&) {
    speicher = true;
  } catch (...) {
  }
  const char* key = speicher ? "pelko.upgrade.memory" : "pelko.upgrade.error";
  std::string satz = hooks_.t ? hooks_.t(key) : std::string(key);
  if (satz == "pelko.upgrade.error") satz = FEHLER_SATZ;
  _publish("error", satz + " (" + code + ")");
}

}  // namespace quorvel::asr_upgrade
