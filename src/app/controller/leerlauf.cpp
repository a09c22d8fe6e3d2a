// Idle unload: a model nobody dictated with for a while goes out of memory,
// and a program that idles hidden with nothing loaded runs in the efficiency
// mode. The next recording start reloads and wakes it.
#include "app/verdrahtung/app_log.h"
#include "app/controller/controller.h"
#include "core/config_abgeleitet.h"
#include "core/json_wert.h"
#include "dictation/audio/audio_recorder.h"
#include "dictation/nachbearbeitung_modell/korrektur.h"
#include "watch/stromsparen.h"

namespace quorvel::controller {
namespace {

void effizienz(bool an) noexcept {
  try {
    stromsparen::effizienzmodus(an);
  } catch (...) {
    // The next minute's check tries again.
  }
}

}  // namespace

void Controller::idle_check() {
  const int mins = config::wirksame_leerlauf_minuten(*config_);
  if (lage_.busy.load() || recorder_.load()) {
    effizienz(false);
    return;
  }
  try {
    // Keeping the speech model warm does not keep the correction model.
    const int stufe = config::leerlauf_minuten_modellstufe(*config_);
    if (stufe > 0) nachbearbeitung_modell::leerlauf_pruefen(stufe);
  } catch (...) {
  }
  if (mins <= 0) {
    effizienz(false);
    return;
  }
  auto eng = engine_.load();
  if (!eng || !eng->loaded()) {
    _tiefer_leerlauf(mins);
    return;
  }
  effizienz(false);
  if (wanduhr_() - last_activity_.load() < mins * 60.0) return;
  // Without a thread the next minute's check tries again.
  nebenfaeden_.starten([this](std::stop_token) { _unload_engine(); }, "leerlauf-entlad");
}

void Controller::_tiefer_leerlauf(int mins) noexcept {
  try {
    if (!window_) return;
    const bool an = json_wert::wahr(config_->get("stromsparen_leerlauf", true)) && !recorder_.load() &&
                    !lage_.busy.load() && wanduhr_() - last_activity_.load() >= mins * 60.0 &&
                    !window_->isVisible();
    stromsparen::effizienzmodus(an);
  } catch (...) {
    // The mode stays as it was.
  }
}

void Controller::_unload_engine() noexcept {
  try {
    // Waits for a running recognition; one that starts meanwhile waits here.
    auto halter = infer_lock_.vorrang();
    if (auto eng = engine_.load()) eng->stop();
  } catch (...) {
    // A failed unload leaves the engine loaded.
  }
}

}  // namespace quorvel::controller
