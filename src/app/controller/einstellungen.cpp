// Saved settings reach every collaborator at once, without a restart. Only
// two things wait for the running dictation: a new injector (until its
// delivery ends) and an engine exchange (until the controller is idle).
#include <QApplication>
#include <QQuickWindow>

#include "app/verdrahtung/app_log.h"
#include "app/controller/controller.h"
#include "app/engines/engine_fabrik.h"
#include "app/fenster/fortschrittsbahn.h"
#include "app/fenster/hauptbruecke.h"
#include "app/diktat/injektor_wahl.h"
#include "app/verdrahtung/nachbarn.h"
#include "app/verdrahtung/zeitgeber.h"
#include "core/branding.h"
#include "core/json_wert.h"
#include "dictation/textrules/dictionary_store.h"
#include "dictation/triggers/hotkeys/global_hotkeys.h"
#include "dictation/triggers/zuhoeren/anschluss/anschluss.h"
#include "models/asr_policy.h"
#include "models/asr_upgrade/asr_upgrade.h"
#include "overlays/pill/pill.h"
#include "platform/xdg_autostart.h"
#include "ui/widgets/tray.h"

namespace quorvel::controller {
namespace {

std::string text_aus(const config::Quelle& q, const char* key, const char* vorgabe) {
  return json_wert::text_oder_leer(q.get(key, vorgabe));
}

}  // namespace

void Controller::_apply_settings(const Json& eingang) {
  // A slot must not let a failure into the event loop: what was applied
  // before the failing step stays, the rest waits for the next save.
  try {
    einstellungen_anwenden(eingang);
  } catch (...) {
    verdrahtung::log_internal("apply_settings", std::current_exception());
  }
}

void Controller::einstellungen_anwenden(const Json& eingang) {
  Json data = eingang.is_object() ? eingang : Json::object();
  const config::ObjektQuelle q(data);
  _discord_settings_changed();
  if (asr_transition_.load()) {
    // However many saves come during one transition, the latest settings
    // are applied once, after it.
    if (asr_settings_deferred_) return;
    asr_settings_deferred_ = true;
    zeitgeber_->spaeter(ASR_AUFSCHUB_MS, [this] {
      asr_settings_deferred_ = false;
      Json aktuell;
      {
        auto z = config_->data();
        aktuell = *z;
      }
      _apply_settings(aktuell);
    });
    return;
  }
  // Measurements belong to one recogniser set-up; only the full profile
  // keeps them per set-up.
  const std::string messkey = asr_policy::measurement_key(q);
  if (messkey != json_wert::text_oder_leer(config_->get("asr_measurement_key", "")) &&
      asr_policy::profile(q) == asr_policy::FULL) {
    {
      auto z = config_->data();
      asr_policy::reset_measurements(*z);
      (*z)["asr_measurement_key"] = messkey;
    }
    config_->save();
  }
  _perf_datei_abgleichen(q);
  // The upgrade offer looks at the recogniser files on disk again, on the
  // service's own worker; nothing is downloaded.
  if (pelko_upgrade_) {
    if (fenster::Hauptbruecke* b = bruecke()) {
      pelko_upgrade_->refresh_quote();
      b->set_pelko_upgrade_info(pelko_upgrade_->info());
    }
  }
  // A folder the entry cannot be written to is the user's to mend: the save
  // says where.
  if (_autostart_abgleichen("autostart.apply", q)) {
    tray_->notify(branding::APP_NAME, verdrahtung::nachbarn::alle().oberflaeche.t(
                                          "main.autostart.schreibfehler",
                                          {{"ordner", platform::xdg::autostart_folder().string()}}));
  }
  try {
    if (!fenster::ladebalken_an(config_.get()) && pill_->progress()) Q_EMIT sig_fortschritt(0, 0);
  } catch (...) {
  }
  const std::string ptt = text_aus(q, "ptt_key", "right ctrl");
  const std::string toggle = text_aus(q, "toggle_key", "ctrl+alt+space");
  if (ptt != hotkeys_->ptt_key() || toggle != hotkeys_->toggle_key()) hotkeys_->rebind(ptt, toggle);
  geschuetzt("zuhoeren", [&] { zuhoeren::einstellungen_uebernehmen(*this, data); });
  {
    std::shared_ptr<injector::TextInjector> vorgaenger;
    {
      std::lock_guard l(injektor_lock_);
      vorgaenger = pending_injector_ ? pending_injector_ : injector_.load();
    }
    std::shared_ptr<injector::TextInjector> neu =
        diktat::_injektor_aus_einstellungen(data, vorgaenger.get(), [](std::string_view bereich, std::exception_ptr e) {
          verdrahtung::log_internal(bereich, e);
        });
    std::lock_guard l(injektor_lock_);
    if (lage_.busy.load()) {
      pending_injector_ = std::move(neu);
    } else {
      injector_.store(std::move(neu));
      pending_injector_.reset();
    }
  }
  _sound_konfigurieren();
  _ton_konfigurieren(data);
  try {
    std::pair<std::string, std::string> thema{text_aus(q, "theme", "dark"), text_aus(q, "accent", "")};
    if (applied_theme_ != thema) {
      applied_theme_ = thema;
      verdrahtung::nachbarn::alle().oberflaeche.theme_apply(app_, thema.first, thema.second);
    }
  } catch (...) {
  }
  try {
    if (auto e = engine_.load()) e->set_beam_size(app_engines::_beam(q));
  } catch (...) {
  }
  geschuetzt("parakeet_notiz", [&] { _parakeet_notiz(data); });
  if (bausteine_.verwaltung.engine_identity(q) != engine_id_.get()) {
    const long long gen = ++engine_gen_;
    std::lock_guard l(tausch_lock_);
    tausch_faeden_.emplace_back([this, data, gen](std::stop_token halt) {
      // A failure escaping a thread would end the program.
      try {
        _swap_engine(data, gen, halt);
      } catch (...) {
        verdrahtung::log_internal("engine_tausch", std::current_exception());
      }
    });
  } else if (fenster::Hauptbruecke* b = bruecke()) {
    // A page that waits for the engine, such as the onboarding, sees it ready.
    b->set_engine_ready(true);
  }
  if (_einrichtungsfenster_offen()) return;
  tray_->notify(branding::APP_NAME, verdrahtung::nachbarn::alle().oberflaeche.t("main.settings_applied", {}));
}

bool Controller::tausch_pause(std::stop_token halt) {
  std::unique_lock l(tausch_lock_);
  tausch_wach_.wait_for(l, halt, TAUSCH_TAKT, [] { return false; });
  return !halt.stop_requested();
}

void Controller::_swap_engine(const Json& cfg, long long gen, std::stop_token halt) {
  while (_asr_busy()) {
    if (gen != engine_gen_.load()) return;
    if (!tausch_pause(halt)) return;
  }
  std::shared_ptr<recogniser::Recogniser> neu;
  try {
    neu = bausteine_.verwaltung.build_engine(config::ObjektQuelle(cfg));
  } catch (const std::exception&) {
    // The old engine stays; the next save of this set-up tries again.
    Q_EMIT sig_gui([this] {
      if (fenster::Hauptbruecke* b = bruecke()) b->set_engine_ready(true);
    });
    return;
  }
  for (;;) {
    const std::optional<bool> fertig = _asr_swap_ready(neu, cfg, gen);
    if (!fertig) return;
    if (*fertig) break;
    if (!tausch_pause(halt)) {
      // The controller goes; the engine it never got must not stay loaded.
      try {
        neu->stop();
      } catch (...) {
      }
      return;
    }
  }
  bausteine_.verwaltung.preload_model(*this);
}

std::optional<bool> Controller::_asr_swap_ready(const std::shared_ptr<recogniser::Recogniser>& new_engine,
                                                const Json& cfg, long long gen) {
  diktat::VorrangSperre::Halter sperre = infer_lock_.vorrang();
  std::unique_lock guard(asr_guard_);
  if (gen != engine_gen_.load() || asr_transition_.load()) {
    try {
      new_engine->stop();
    } catch (...) {
    }
    return std::nullopt;
  }
  if (_asr_busy()) return false;
  asr_transition_.store(true);
  std::shared_ptr<recogniser::Recogniser> alt = engine_.exchange(new_engine);
  engine_id_.set(bausteine_.verwaltung.engine_identity(config::ObjektQuelle(cfg)));
  guard.unlock();
  sperre.freigeben();
  try {
    if (alt) alt->stop();
  } catch (...) {
  }
  std::lock_guard wieder(asr_guard_);
  asr_transition_.store(false);
  return true;
}

bool Controller::_einrichtungsfenster_offen() const noexcept {
  try {
    const QWindow* welcome = window_ ? window_->welcome() : nullptr;
    return welcome && welcome->isVisible();
  } catch (...) {
    return false;
  }
}

std::shared_ptr<injector::TextInjector> Controller::pending_injector() const {
  std::lock_guard l(injektor_lock_);
  return pending_injector_;
}

void Controller::_busy_beenden() noexcept {
  std::lock_guard l(injektor_lock_);
  lage_.busy.store(false);
  if (pending_injector_) injector_.store(std::exchange(pending_injector_, nullptr));
}

void Controller::_on_dict_reloaded(const Json& data) {
  if (!data.is_object()) return;
  {
    std::lock_guard l(dict_lock_);
    dict_data_ = data;
  }
  dict_account_key_ = dictionary::current_account();
}

void Controller::_on_dict_saved(const Json& data) {
  {
    std::lock_guard l(dict_lock_);
    dict_data_ = data;
  }
  dict_account_key_ = dictionary::current_account();
  tray_->notify(branding::APP_NAME, verdrahtung::nachbarn::alle().oberflaeche.t("dict.saved", {}));
}

}  // namespace quorvel::controller
