// The job object: its published record and the one place that publishes
// and persists, the failure report, and the model stage that runs in the
// updater's worker just before the package is installed.

#include <algorithm>
#include <filesystem>

#include "core/zufall.h"
#include "update/app_update/app_update.h"
#include "models/asr_policy.h"
#include "models/downloader/fehler.h"

namespace quorvel::app_update {
namespace {

Json standard_info() {
  return {{"active", false}, {"includes_pelko", false}, {"phase", ""},     {"error", ""},
          {"done", 0},       {"total", 0},              {"missing", 0},    {"required", 0},
          {"progress_known", false}};
}

// A stable name of the failure's kind for the log; never its message.
std::string art(const std::exception_ptr& fehler) {
  try {
    std::rethrow_exception(fehler);
  } catch (const Auftragsfehler&) {
    return "Auftragsfehler";
  } catch (const NichtBestaetigt&) {
    return "NichtBestaetigt";
  } catch (const downloader::DownloadError&) {
    return "DownloadError";
  } catch (const std::filesystem::filesystem_error&) {
    return "filesystem_error";
  } catch (const std::system_error&) {
    return "system_error";
  } catch (const std::runtime_error&) {
    return "runtime_error";
  } catch (const std::logic_error&) {
    return "logic_error";
  } catch (const std::exception&) {
    return "exception";
  } catch (...) {
    return "unbekannt";
  }
}

std::string ort(const std::exception_ptr& fehler) {
  try {
    std::rethrow_exception(fehler);
  } catch (const Auftragsfehler& f) {
    return std::string(" bei ") + std::filesystem::path(f.ort().file_name()).filename().string() + ":" +
           std::to_string(f.ort().line());
  } catch (...) {
    return {};
  }
}

}  // namespace

AppUpdate::AppUpdate(config::Einstellungen& cfg_, Updaterquelle updater_,
                     asr_upgrade::UpgradeService& upgrade_, std::string current_version_, Optionen o)
    : cfg(cfg_),
      updater(std::move(updater_)),
      upgrade(upgrade_),
      current_version(std::move(current_version_)),
      store(o.store ? std::move(o.store) : std::make_shared<JobStore>()),
      bridge(std::move(o.bridge)),
      is_busy(o.is_busy ? std::move(o.is_busy) : [] { return false; }),
      ensure_ready(std::move(o.ensure_ready)),
      begin_handoff(std::move(o.begin_handoff)),
      t(std::move(o.t)),
      uhr_(o.uhr ? std::move(o.uhr) : platform::system_clock()),
      cancelled(*uhr_),
      job_(store->read()),
      _info(standard_info()),
      changed(std::move(o.changed)) {}

AppUpdate::~AppUpdate() {
  // The cancel first, so a preparation the worker runs ends its waits.
  cancelled.setzen();
  bote_->kappen();
  faeden_.beenden();
}

void AppUpdate::set_changed(std::function<void(const Json&)> neu) {
  std::lock_guard l(changed_m_);
  changed = std::move(neu);
}

Json AppUpdate::info() {
  std::lock_guard l(lock);
  return _info;
}

Json AppUpdate::job() {
  std::lock_guard l(lock);
  return job_;
}

Json AppUpdate::merken(const std::optional<std::string>& phase, const Json& werte, bool persist) {
  std::lock_guard l(lock);
  const std::string vorher = _info["phase"].get<std::string>();
  for (const auto& [key, wert] : werte.items()) _info[key] = wert;
  if (phase) {
    _info["phase"] = *phase;
    if (*phase != vorher) asr_upgrade::protokoll("auftrag " + (vorher.empty() ? "-" : vorher) + " -> " + *phase);
  }
  if (!job_.empty() && persist) {
    job_["phase"] = _info["phase"];
    store->write(job_);
  }
  return _info;
}

void AppUpdate::veroeffentlichen(const Json& kopie) {
  if (bridge) {
    try {
      bridge->publish(kopie);
    } catch (const std::system_error&) {
      // The native display misses one state; the next one replaces it.
    }
  }
  std::function<void(const Json&)> melden;
  {
    std::lock_guard l(changed_m_);
    melden = changed;
  }
  if (melden) melden(kopie);
}

void AppUpdate::_emit(std::optional<std::string> phase, const Json& werte, bool persist) {
  veroeffentlichen(merken(phase, werte, persist));
}

void AppUpdate::_error(std::exception_ptr fehler) {
  if (cancelled.gesetzt()) return;
  fehler_melden(fehler ? "fehler " + art(fehler) + ort(fehler) : std::string("fehler ohne Ausnahme"));
}

void AppUpdate::_error_meldung() {
  if (cancelled.gesetzt()) return;
  fehler_melden("fehler Meldung des Updaters");
}

void AppUpdate::fehler_melden(const std::string& zeile) {
  asr_upgrade::protokoll(zeile);
  running_ = false;
  upgrade.cancel();
  const Json werte = {{"active", true}, {"error", text("update.failed.sub")}};
  try {
    _emit("error", werte, true);
  } catch (const std::system_error&) {
    // The failure is still shown; the file keeps its last phase.
    _emit("error", werte, false);
  }
}

bool AppUpdate::_valid_model() {
  Json auftrag = job();
  return auftrag.value("upgrade", Json()) == asr_policy::UPGRADE_ID &&
         auftrag.value("fingerprint", Json()) == model_fingerprint(cfg) && asr_policy::upgrade_allowed(cfg);
}

asr_upgrade::Status AppUpdate::_wait_quote() {
  upgrade.refresh_quote();
  const platform::Micros frist = uhr_->now() + QUOTE_FRIST;
  while (!cancelled.gesetzt()) {
    asr_upgrade::Status s = upgrade.info();
    if (s.available) return s;
    if (!s.applicable || s.state == "error" || uhr_->now() > frist) {
      throw Auftragsfehler("Pelko-Vorbereitung nicht verfügbar");
    }
    cancelled.warten(TAKT);
  }
  throw Auftragsfehler("Update pausiert");
}

Json AppUpdate::kontext_jetzt() {
  Json kontext = Json::array();
  for (Json& wert : upgrade._context()) kontext.push_back(std::move(wert));
  return kontext;
}

void AppUpdate::_stage() {
  if (job().value("includes_pelko", Json()) != true) return;
  if (!_valid_model()) throw Auftragsfehler("Modellauftrag passt nicht");
  if (cancelled.gesetzt()) throw Auftragsfehler("Update pausiert");
  const asr_upgrade::Status quote = _wait_quote();
  const Json kontext = kontext_jetzt();
  {
    std::lock_guard l(lock);
    job_["context"] = kontext;
  }
  const std::int64_t fehlt = quote.missing_bytes.value_or(0);
  _emit(fehlt != 0 ? "model_download" : "model_check",
        {{"missing", fehlt},
         {"required", quote.required_bytes.value_or(0)},
         {"done", 0},
         {"total", 0},
         {"progress_known", false}},
        true);
  {
    // A cancel either lands before this and stops the stage here, or after
    // it and reaches the preparation.
    std::lock_guard l(lock);
    if (cancelled.gesetzt()) throw Auftragsfehler("Update pausiert");
    upgrade.reset_cancel();
  }
  upgrade.prepare_inline(false);
  if (cancelled.gesetzt() || upgrade.info().state != "waiting") throw Auftragsfehler("Pelko nicht vorbereitet");
  _emit("model_waiting", Json::object(), true);
}

void AppUpdate::_before_apply() {
  _stage();
  // The cancel check and the persisted "install" are one step under the
  // lock, so an accepted cancel is never followed by an installation.
  const auto install = [this] {
    Json kopie;
    {
      std::lock_guard l(lock);
      if (cancelled.gesetzt()) throw Auftragsfehler("Update pausiert");
      kopie = merken("install", Json::object(), true);
    }
    veroeffentlichen(kopie);
  };
  for (;;) {
    if (cancelled.gesetzt()) throw Auftragsfehler("Update pausiert");
    const Json auftrag = job();
    const bool mit_modell = auftrag.value("includes_pelko", Json()) == true;
    if (mit_modell && kontext_jetzt() != auftrag.value("context", Json())) {
      throw Auftragsfehler("Modellwahl geändert");
    }
    if (begin_handoff) {
      if (begin_handoff(install)) break;
    } else if (!is_busy()) {
      install();
      break;
    }
    _emit(mit_modell ? "model_waiting" : "waiting");
    cancelled.warten(TAKT);
  }
  if (bridge) {
    bridge->start(job());
    _start_heartbeat();
  }
}

void AppUpdate::_start_heartbeat() {
  std::lock_guard l(lock);
  if (!bridge || _heartbeat_thread.laeuft()) return;
  _heartbeat_thread = starten([this] { pulse(); });
}

void AppUpdate::pulse() {
  for (;;) {
    if (cancelled.warten(PULS)) return;
    const Json stand = info();
    const std::string& phase = stand["phase"].get_ref<const std::string&>();
    if (phase == "ready" || phase == "cancelled" || phase.empty()) return;
    try {
      bridge->publish(info());
    } catch (...) {
      return;
    }
  }
}

platform::Arbeitsfaeden::Griff AppUpdate::starten(std::function<void()> arbeit) {
  return faeden_.starten([arbeit = std::move(arbeit)] {
    try {
      arbeit();
    } catch (...) {
      // The worker reports its own failures; nothing may leave the thread.
    }
  });
}

Json AppUpdate::neuer_auftrag(const std::string& version, bool includes_pelko, const std::string& phase) {
  return {{"schema", 1},
          {"id", zufall::uuid4_hex()},
          {"version", version},
          {"upgrade", asr_policy::UPGRADE_ID},
          {"fingerprint", model_fingerprint(cfg)},
          {"includes_pelko", includes_pelko},
          {"phase", phase}};
}

}  // namespace quorvel::app_update
