// The signed remote notice while the program runs: a blocked version stops
// dictating behind the lock window, a mandatory update names its target, and
// the update policy may lock dictation. Also the orderly end the update
// program waits for, and the pause behind the window's sign-in gate.
#include <QApplication>

#include "app/verdrahtung/app_log.h"
#include "app/controller/controller.h"
#include "app/verdrahtung/nachbarn.h"
#include "app/start/umwandeln.h"
#include "app/start/versionstor.h"
#include "core/config_appdata.h"
#include "core/json_wert.h"
#include "core/version.h"
#include "ui/widgets/tray.h"
#include "update/killswitch.h"

namespace quorvel::controller {
namespace {

std::string ziel_text(const nlohmann::ordered_json& info, const std::shared_ptr<update::Aktualisierer>& updater) {
  return killswitch::pflicht_ziel(info, version::VERSION, updater ? updater->available_version() : "");
}

}  // namespace

void Controller::killswitch_check() {
  // A live run has no released version that could be replaced.
  if (bausteine_.livemodus && bausteine_.livemodus()) return;
  nebenfaeden_.starten(
      [this](std::stop_token) {
        try {
          _killswitch_lauf();
        } catch (...) {
          // The next tick repeats the pass.
        }
      },
      "killswitch");
}

void Controller::_killswitch_lauf() {
  auto& update = verdrahtung::nachbarn::alle().update;
  update.fetch_and_cache(*config_);
  auto [urteil, info] = update.evaluate(version::VERSION, *config_);
  if (urteil == start::SHATTERED) {
    Q_EMIT sig_shatter(info.is_object() ? info : Json::object());
    return;
  }
  const bool critical = urteil == start::FORCED_UPDATE;
  const auto updater = updater_.load();
  if (updater) {
    // Offline too: the cached verified notice still carries the policy.
    const Json stand = _richtlinie_auswerten(update.cached_payload ? update.cached_payload() : Json());
    const bool block = stand.is_object() && json_wert::wahr(stand.value("sperren", Json(false))) && !critical;
    const bool vorher = richtlinie_sperrt_.exchange(block);
    updater->last_critical.store(critical || block);
    if (block) {
      const Json ziel = stand.contains("ziel") ? stand["ziel"] : Json("");
      if (auto z = ziel_text(Json{{"latest", ziel}}, updater); !z.empty()) Q_EMIT sig_update(QString::fromStdString(z));
    } else if (vorher && !critical) {
      _richtlinie_sperre_loesen();
    }
  }
  if (critical) {
    if (auto z = ziel_text(info, updater); !z.empty()) Q_EMIT sig_update(QString::fromStdString(z));
  }
}

void Controller::_on_shattered(const Json& info) {
  lage_.paused.store(true);
  update_critical_pending_.store(true);
  // Each pass of the notice reports the block again; one window is enough.
  if (sperrfenster_offen_) return;
  sperrfenster_offen_ = true;
  const Json kopie = info.is_object() ? info : Json::object();
  start::shatter_dialog(&kopie, nullptr, config_.get(), updater_.load().get(), start::STUFE_GESPERRT, [this] { _beenden_fuer_update(); });
  sperrfenster_offen_ = false;
}

void Controller::_beenden_fuer_update() {
  // This end skips the quit sequence; Discord must not stay muted.
  discord_beim_beenden();
  try {
    // The end is no crash.
    bausteine_.absturz.lauf_beenden(config::appdata_dir());
  } catch (...) {
  }
  try {
    if (QCoreApplication::instance()) QCoreApplication::quit();
  } catch (...) {
  }
}

void Controller::_on_gate_changed() {
  fenster::Hauptbruecke* bruecke = window_ ? window_->backend() : nullptr;
  const bool aktiv = bruecke && bruecke->loginGateActive();
  if (aktiv) {
    // Disabled in fact, not only on the screen.
    lage_.paused.store(true);
    nebenfaeden_.starten([this](std::stop_token) { _unload_engine(); }, "anmeldung-entl");
    return;
  }
  geschuetzt(nullptr, [this] {
    if (const auto stand = _konto_frisch()) lb_token_geben(*stand);
  });
  if (!update_critical_pending_.load()) lage_.paused.store(false);
  bausteine_.verwaltung.preload_model(*this);
}

void Controller::_richtlinie_sperre_loesen() {
  update_critical_pending_.store(false);
  // Behind the sign-in gate dictation stays paused; otherwise only the
  // user's own pause remains.
  fenster::Hauptbruecke* b = bruecke();
  if (!b || !b->loginGateActive()) lage_.paused.store(nutzer_pause_.load());
  const auto updater = updater_.load();
  const std::string version = updater ? updater->available_version() : "";
  if (!window_) return;
  try {
    // The ordinary offer again, on the window's own thread.
    Q_EMIT sig_gui([this, version] { window_->notify_update(version, false); });
  } catch (...) {
    verdrahtung::log_internal("update_richtlinie", std::current_exception());
  }
}

}  // namespace quorvel::controller
